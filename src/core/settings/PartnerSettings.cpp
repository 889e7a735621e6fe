/*
 * Turns a partner's address key into a checked https base URL and puts service paths after it.
 * serviceUrl builds on serviceAddress, and each call reads the key from the settings file again,
 * so a changed address counts at the next call.
 */
#include "core/settings/PartnerSettings.h"

#include "core/settings/SettingKeys.h"

namespace core::partners {

QUrl serviceAddress(const TextKey &key)
{
    QString text = key.value().trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()
        || !address.userInfo().isEmpty() || address.hasQuery() || address.hasFragment())
        return {};
    return address;
}

QUrl serviceUrl(const TextKey &key, const QString &path)
{
    const QUrl address = serviceAddress(key);
    if (address.isEmpty())
        return {};
    QUrl url = address;
    url.setPath(address.path() + path);
    return url;
}

QString gympassToken()
{
    return key::GympassToken.value().trimmed();
}

} // namespace core::partners
