#pragma once

#include "checkin/HttpsClient.h"

#include <QString>

// The requests the partners' services take, byte for byte. Values are JSON-escaped, so no
// value can reshape a body.
namespace checkin::requests {

inline const QString GympassPath = QStringLiteral("/access/v1/validate");
inline const QString TotalPassPath = QStringLiteral("/service/v1/track_usages");

// {"gympass_id": "<id>"}
QString gympassBody(const QString &id);
// { "data": {"type": "string","attributes": {"type": "cpf","identifier": "<id>","service_provider_code": "<code>"}}}
QString totalPassBody(const QString &id, const QString &providerCode);

// The Gympass headers sent directly, and those sent with the files of the partner folder.
Headers gympassDirectHeaders(const QString &token, const QString &gymNumber);
Headers gympassHeaders(const QString &token, const QString &gymNumber);
Headers totalPassHeaders(const QString &apiKey);

} // namespace checkin::requests
