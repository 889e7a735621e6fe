/*
 * Gathers a MySQL server's settings from the settings keys and turns them into a route the driver
 * can use. fromSettings() gives nothing when no server address is set, and on() copies the
 * settings onto another database name. route() passes the fixed timeouts to mysqlRoute. That
 * function connects directly, or through a local socket from ServerTlsRelay when a CA file is
 * configured.
 */
#include "core/DatabaseServer.h"

#include "core/ConfigStore.h"
#include "core/ServerTlsRelay.h"
#include "core/SettingKeys.h"
#include "core/TextHelpers.h"

#include <QFileInfo>

namespace core {

std::optional<DatabaseServer> DatabaseServer::fromSettings()
{
    const QString address = key::DatabaseServer.value().trimmed();
    if (address.isEmpty())
        return std::nullopt;
    DatabaseServer server;
    // An address with no valid port after its last colon takes DefaultPort.
    std::tie(server.host, server.port) = hostAndPort(address, DefaultPort);
    server.database = key::DatabaseName.value().trimmed();
    server.user = key::DatabaseUser.value();
    server.password = key::DatabasePassword.value();
    server.caFile = key::DatabaseCaFile.value().trimmed();
    return server;
}

DatabaseServer DatabaseServer::on(const QString &otherDatabase) const
{
    DatabaseServer other = *this;
    other.database = otherDatabase;
    return other;
}

std::optional<MysqlRoute> DatabaseServer::route(QString *error) const
{
    return mysqlRoute(host, port, ConnectTimeoutSeconds, StatementTimeoutSeconds, StatementTimeoutSeconds, caFile,
                      error);
}

QString DatabaseServer::masked(QString text) const
{
    // Every occurrence of the password in the text is replaced by its masked form.
    if (!password.isEmpty())
        text.replace(password, maskAllButLast(password, 0));
    return text;
}

QString DatabaseServer::place() const
{
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

std::pair<QString, quint16> hostAndPort(const QString &text, quint16 defaultPort)
{
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    // colon > 0 makes a leading colon, or no colon, keep the whole text as the host. "host:3307"
    // splits into "host" and 3307, while a suffix that portNumber rejects leaves the text whole
    // with defaultPort.
    if (colon > 0) {
        if (const std::optional<quint16> port = portNumber(trimmed.mid(colon + 1)))
            return {trimmed.left(colon), *port};
    }
    return {trimmed, defaultPort};
}

std::optional<MysqlRoute> mysqlRoute(const QString &host, quint16 port, int connectSeconds, int readSeconds,
                                     int writeSeconds, const QString &caFile, QString *error)
{
    const QString options =
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3")
            .arg(connectSeconds)
            .arg(readSeconds)
            .arg(writeSeconds);
    if (caFile.isEmpty())
        return MysqlRoute{host, port, options};
    // The CA path comes from settings and may use "\" separators, which localPath turns into "/".
    const QString path = localPath(caFile);
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("certificado CA não encontrado: ") + path;
        return std::nullopt;
    }
    // An empty socket name means the relay could not be set up, and the reason is left in error.
    const QString socket = ServerTlsRelay::localSocket(host, port, path, connectSeconds, error);
    if (socket.isEmpty())
        return std::nullopt;
    // The driver reads its options as "name=value;...".
    if (socket.contains(QLatin1Char(';'))) {
        *error = QStringLiteral("soquete local com \";\" no caminho: ") + socket;
        return std::nullopt;
    }
    // "localhost" makes the driver take the socket.
    return MysqlRoute{QStringLiteral("localhost"), 0, options + QStringLiteral(";UNIX_SOCKET=") + socket};
}

} // namespace core
