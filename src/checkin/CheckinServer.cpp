#include "checkin/CheckinServer.h"

#include "core/ConfigStore.h"
#include "core/TextHelpers.h"

#include <QStringList>

namespace checkin {

namespace {

QString setting(const QString &key, const QString &fallback = {})
{
    const QString value = core::LeIni(core::GeneralSection, key, {}, true).trimmed();
    return value.isEmpty() ? fallback : value;
}

QString braced(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

CheckinServer CheckinServer::read()
{
    CheckinServer server;
    server.driver = setting(DriverKey, QStringLiteral("FreeTDS"));
    server.server = setting(ServerKey);
    server.port = setting(PortKey, QStringLiteral("1433"));
    server.database = setting(DatabaseKey, QStringLiteral("quarbentolami"));
    server.user = setting(UserKey, QStringLiteral("trevallinor"));
    // The password keeps its blanks as written.
    const QString password = core::LeIni(core::GeneralSection, PasswordKey, {}, true);
    server.password = password.isEmpty() ? QStringLiteral("kopr59") : password;
    return server;
}

QString CheckinServer::connectionString() const
{
    const QStringList parts = {
        QStringLiteral("DRIVER=") + braced(driver),     QStringLiteral("SERVER=") + braced(server),
        QStringLiteral("PORT=") + braced(port),         QStringLiteral("DATABASE=") + braced(database),
        QStringLiteral("UID=") + braced(user),          QStringLiteral("PWD=") + braced(password),
    };
    return parts.join(QLatin1Char(';'));
}

QString CheckinServer::masked(const QString &text) const
{
    if (password.isEmpty())
        return text;
    QString shown = text;
    return shown.replace(password, core::maskAllButLast(password, 0));
}

} // namespace checkin
