/*
 * Reads the check-in server settings, builds the ODBC connection string from them, and masks the
 * password in any text that is shown.
 */
#include "checkin/CheckinServer.h"

#include "core/settings/SettingKeys.h"
#include "core/TextHelpers.h"

#include <QStringList>

namespace checkin {

namespace {

QString braced(const QString &value)
{
    QString escaped = value;
    // Braces are closed by "}", so it is doubled inside a value: "a}b" becomes "{a}}b}".
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

CheckinServer CheckinServer::read()
{
    CheckinServer server;
    server.driver = core::key::CheckinDriver.value().trimmed();
    server.server = core::key::CheckinHost.value().trimmed();
    server.port = core::key::CheckinPort.value().trimmed();
    server.database = core::key::CheckinDatabase.value().trimmed();
    server.user = core::key::CheckinUser.value().trimmed();
    // The password keeps its blanks as written.
    server.password = core::key::CheckinPassword.value();
    return server;
}

QString CheckinServer::connectionString() const
{
    const QStringList parts = {
        QStringLiteral("DRIVER=") + braced(driver), QStringLiteral("SERVER=") + braced(server),
        QStringLiteral("PORT=") + braced(port),     QStringLiteral("DATABASE=") + braced(database),
        QStringLiteral("UID=") + braced(user),      QStringLiteral("PWD=") + braced(password),
    };
    return parts.join(QLatin1Char(';'));
}

QString CheckinServer::masked(const QString &text) const
{
    // An empty password would match between every pair of characters, so the text is returned as
    // it is.
    if (password.isEmpty())
        return text;
    QString shown = text;
    // Every occurrence is replaced in place on the copy.
    return shown.replace(password, core::maskAllButLast(password, 0));
}

} // namespace checkin
