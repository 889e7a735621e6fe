/*
 * Builds a partner's service URL from a setting: serviceAddress trims the text that LeIni returns
 * for the key, strips trailing slashes and accepts only a strict https URL. serviceUrl appends a
 * path to that address.
 */
#include "core/PartnerSettings.h"

#include "core/ConfigStore.h"

namespace core::partners {

QUrl serviceAddress(const QString &key)
{
    QString text = LeIni(GeneralSection, key, {}, true).trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()
        || !address.userInfo().isEmpty() || address.hasQuery() || address.hasFragment())
        return {};
    return address;
}

QUrl serviceUrl(const QString &key, const QString &path)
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
    return LeIni(GeneralSection, GympassTokenKey, {}, true).trimmed();
}

} // namespace core::partners
