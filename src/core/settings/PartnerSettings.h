#pragma once

#include <QString>
#include <QUrl>

namespace core {

class TextKey;

// The check-in partners' service settings.
namespace partners {

// A partner's service address: an https URL with a host and no user, query or fragment,
// without the trailing "/". Empty when the key is empty or holds anything else.
QUrl serviceAddress(const TextKey &key);
// The address with a service path after it; empty when the address is.
QUrl serviceUrl(const TextKey &key, const QString &path);
// The Gympass access token, trimmed; empty when not set.
QString gympassToken();

} // namespace partners

} // namespace core
