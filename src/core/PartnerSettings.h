#pragma once

#include <QString>
#include <QUrl>

namespace core {

// The check-in partners' service settings of "Geral", read with their case kept.
namespace partners {

inline const QString GympassAddressKey = QStringLiteral("Endereço do serviço GymPass");
inline const QString TotalPassAddressKey = QStringLiteral("Endereço do serviço TotalPass");
inline const QString GympassTokenKey = QStringLiteral("Token de acesso GymPass");

// A partner's service address: an https URL with a host and no user, query or fragment,
// without the trailing "/". Empty when the key is empty or holds anything else.
QUrl serviceAddress(const QString &key);
// The address with a service path after it; empty when the address is.
QUrl serviceUrl(const QString &key, const QString &path);
// The Gympass access token, trimmed; empty when not set.
QString gympassToken();

} // namespace partners

} // namespace core
