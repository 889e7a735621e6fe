/*
 * Describes a MySQL/MariaDB server and its account as read from settings, and turns that
 * description into what Qt's MySQL driver is given. fromSettings() reads the address and account
 * keys, and hostAndPort() splits the address into host and port. route() passes host, port,
 * timeouts and CA file to mysqlRoute(), which hands host and port straight through or, with a CA,
 * points the driver at a local socket of the TLS relay. applyRoute() then sets up a QSqlDatabase
 * from that route, and openOnServer() opens it and chooses the database by statement.
 * serverFault() and mysqlError() sort and repair the driver's errors afterwards.
 */
#include "core/database/DatabaseServer.h"

#include "core/settings/ConfigStore.h"
#include "core/database/ServerTlsRelay.h"
#include "core/settings/SettingKeys.h"
#include "core/TextHelpers.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QStringDecoder>
#include <algorithm>

namespace core {

std::optional<DatabaseServer> DatabaseServer::fromSettings()
{
    // A blank address means no server is configured, so no object is made and the other keys are
    // not read.
    const QString address = key::DatabaseServer.value().trimmed();
    if (address.isEmpty())
        return std::nullopt;
    DatabaseServer server;
    // hostAndPort falls back to DefaultPort: "dbhost:3307" gives port 3307, while "dbhost" gives
    // 3306.
    std::tie(server.host, server.port) = hostAndPort(address, DefaultPort);
    server.database = key::DatabaseName.value().trimmed();
    // User and password are kept untrimmed, unlike host, database and CA path, so spaces that
    // belong to them survive.
    server.user = key::DatabaseUser.value();
    server.password = key::DatabasePassword.value();
    server.caFile = key::DatabaseCaFile.value().trimmed();
    return server;
}

DatabaseServer DatabaseServer::on(const QString &otherDatabase) const
{
    // Every field is copied, password and caFile included; only the database name changes.
    DatabaseServer other = *this;
    other.database = otherDatabase;
    return other;
}

std::optional<MysqlRoute> DatabaseServer::route(QString *error, int answerSeconds, int connectSeconds) const
{
    // Reads and writes both get answerSeconds; note that mysqlRoute takes connect before read and
    // write, unlike this method's parameters.
    return mysqlRoute(host, port, connectSeconds, answerSeconds, answerSeconds, caFile, error);
}

QString DatabaseServer::masked(QString text) const
{
    // Each occurrence of the password in text is replaced by maskAllButLast(password, 0); with no
    // password, text comes back unchanged.
    if (!password.isEmpty())
        text.replace(password, maskAllButLast(password, 0));
    return text;
}

QString DatabaseServer::place() const
{
    // For example, host "db", port 3306 and database "gym" give "db:3306/gym"; the port is written
    // even when it is the default.
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

QString DatabaseServer::shownPlace() const
{
    return overLocalSocket() ? QStringLiteral("%1/%2").arg(host, database) : place();
}

bool DatabaseServer::overLocalSocket() const
{
    // The client library's own test: this exact name, whatever the port.
    return caFile.isEmpty() && host == QLatin1String("localhost");
}

// The driver's native error code is looked up as a string; any code not in the table, an empty one
// included, counts as a Server fault.
ServerFault serverFault(const QString &nativeErrorCode)
{
    // The server's ER_BAD_DB_ERROR; ER_DBACCESS_DENIED_ERROR; ER_ACCESS_DENIED_ERROR,
    // ER_HOST_NOT_PRIVILEGED, ER_ACCESS_DENIED_NO_PASSWORD_ERROR, ER_ACCOUNT_HAS_BEEN_LOCKED; the
    // client's CR_SSL_CONNECTION_ERROR and the TLS relay's refusal.
    static const QHash<QString, ServerFault> faults = {
        {QStringLiteral("1049"), ServerFault::Database},
        {QStringLiteral("1044"), ServerFault::AccountOnDatabase},
        {QStringLiteral("1045"), ServerFault::Account},
        {QStringLiteral("1130"), ServerFault::Account},
        {QStringLiteral("1698"), ServerFault::Account},
        {QStringLiteral("4151"), ServerFault::Account},
        {QStringLiteral("2026"), ServerFault::Certificate},
        {QString::number(ServerTlsRelay::TlsRefusedErrorNumber), ServerFault::Certificate},
    };
    return faults.value(nativeErrorCode, ServerFault::Server);
}

QSqlError mysqlError(const QSqlError &error)
{
    const QString text = error.databaseText();
    // Only a text whose every character fits in one byte can come from UTF-8 bytes read as
    // Latin-1; any wider character returns the error untouched.
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (!latin1)
        return error;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // toLatin1 gives back the received bytes one for one, and these are then decoded as UTF-8.
    const QString read = utf8.decode(text.toLatin1());
    // Bytes that are not valid UTF-8 keep the original text, as does plain ASCII, which decodes to
    // itself.
    if (utf8.hasError() || read == text)
        return error;
    // Only the database text changes; driver text, type and native code stay, so serverFault still
    // sees the same code.
    return QSqlError(error.driverText(), read, error.type(), error.nativeErrorCode());
}

std::pair<QString, quint16> hostAndPort(const QString &text, quint16 defaultPort)
{
    const QString trimmed = text.trimmed();
    // Because colon must be above 0, a leading colon keeps the whole text as the host; a tail that
    // portNumber rejects, such as "db:abc", does the same with defaultPort.
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        if (const std::optional<quint16> port = portNumber(trimmed.mid(colon + 1)))
            return {trimmed.left(colon), *port};
    }
    return {trimmed, defaultPort};
}

void applyRoute(QSqlDatabase &db, const MysqlRoute &route, const QString &user, const QString &password)
{
    // No database name is set here; openOnServer chooses it after the login.
    db.setHostName(route.host);
    db.setPort(route.port);
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(route.options);
}

QSqlError openOnServer(QSqlDatabase &db, const QString &database, const QStringList &setUp)
{
    // A failed login returns the driver's error with db left closed.
    if (!db.open())
        return db.lastError();
    QString name = database;
    // Backticks are doubled so the name stays inside the quoted identifier: a`b becomes `a``b`.
    name.replace(QLatin1Char('`'), QStringLiteral("``"));
    QSqlError failure;
    {
        // The query lives in its own scope so it is destroyed before db may be closed below.
        QSqlQuery query(db);
        // USE runs first, then each setUp statement in order; the first failure skips the rest.
        for (const QString &statement : QStringList{QStringLiteral("USE `%1`").arg(name)} + setUp) {
            if (!query.exec(statement)) {
                failure = query.lastError();
                break;
            }
        }
    }
    // Any failed statement closes the connection, so no caller holds one that is open on the wrong
    // database or half set up; an invalid QSqlError means success.
    if (failure.isValid())
        db.close();
    return failure;
}

std::optional<MysqlRoute> mysqlRoute(const QString &host, quint16 port, int connectSeconds, int readSeconds,
                                     int writeSeconds, const QString &caFile, QString *error)
{
    // For example, connect 5 with read and write 3 gives
    // "MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=3;MYSQL_OPT_WRITE_TIMEOUT=3".
    const QString options =
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3")
            .arg(connectSeconds)
            .arg(readSeconds)
            .arg(writeSeconds);
    // Without a CA, the driver goes straight to the given host and port with only the timeouts.
    if (caFile.isEmpty())
        return MysqlRoute{host, port, options};
    const QString path = localPath(caFile);
    // A CA path that is missing or not a regular file stops here, with the resolved path in error.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("certificado CA não encontrado: ") + path;
        return std::nullopt;
    }
    const QString socket = ServerTlsRelay::localSocket(host, port, path, connectSeconds, error);
    // An empty socket path from the relay means no route; error is returned as the relay left it.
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
