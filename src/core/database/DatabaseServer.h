#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <optional>
#include <utility>

namespace core {

// What a failed connection to a server's database points at: the server (not reached, no
// answer), the database (unknown), the account (refused), the account on that database (let in
// but not to it: either may be the wrong one), or TLS and the server's certificate.
enum class ServerFault { Server, Database, Account, AccountOnDatabase, Certificate };
// The fault of a driver's error number.
ServerFault serverFault(const QString &nativeErrorCode);

// An error of Qt's MySQL driver with the server's text as the server sent it. The driver reads
// a prepared statement's error text as Latin-1, while the server writes it in the connection's
// character set, UTF-8: such a text is read again as UTF-8 ("HISTÃ\u0093RICO" is "HISTÓRICO").
// A text that is no UTF-8 read as Latin-1 stays as it is.
QSqlError mysqlError(const QSqlError &error);

// How the MySQL driver reaches a server: the host, port and options it is given.
struct MysqlRoute
{
    QString host;
    int port = 0;
    QString options;
};

// Sets db to reach a server by route with an account; the login names no database (see
// openOnServer()).
void applyRoute(QSqlDatabase &db, const MysqlRoute &route, const QString &user, const QString &password);

// Opens db, set up by applyRoute(), chooses database by its first statement and runs setUp. The
// login chooses none: the driver, when its own choice fails after a login whose character set was
// lost on the way, frees the client's handle but keeps it, and every query of the connection then
// reads freed memory. A statement that fails closes the connection whole. The error of the step
// that failed; none when the connection is open and set up.
QSqlError openOnServer(QSqlDatabase &db, const QString &database, const QStringList &setUp = {});

// The server's own bound on a statement and a lock wait, for a given wait for its answer: below
// it, so that a statement that runs long ends in its error, not in a connection taken as lost.
constexpr int statementSecondsFor(int answerSeconds)
{
    return std::max(1, answerSeconds - 1);
}

// A database on a MariaDB server and the account that opens it. The password never goes to a
// log or the screen: masked() hides it in any text that may hold it.
struct DatabaseServer
{
    static constexpr quint16 DefaultPort = 3306;
    static constexpr int ConnectTimeoutSeconds = 5;
    // A server that sends nothing for this long while a statement waits for it is taken as lost.
    // Its own bounds on a statement stay below it, so that only a server that stopped answering
    // reaches it.
    static constexpr int AnswerTimeoutSeconds = 3;
    static constexpr int StatementTimeoutSeconds = statementSecondsFor(AnswerTimeoutSeconds);

    QString host;
    quint16 port = DefaultPort;
    QString database;
    QString user;
    QString password;
    QString caFile; // TLS required, the server's certificate and name checked against it, when set

    // The server of "Servidor do banco de dados" with its account keys; none while that key is
    // empty (the data folder's SQLite file is the shared database then).
    static std::optional<DatabaseServer> fromSettings();

    // The same server and account on another of its databases.
    DatabaseServer on(const QString &otherDatabase) const;

    // How the driver reaches it: each step of the login bounded by connectSeconds, reads and
    // writes by answerSeconds; through the TLS relay when a CA is set. None with the reason in
    // error when the CA file cannot be used.
    std::optional<MysqlRoute> route(QString *error, int answerSeconds = AnswerTimeoutSeconds,
                                    int connectSeconds = ConnectTimeoutSeconds) const;
    QString masked(QString text) const;
    // "host:port/database" as written: what the files kept for a database are named after.
    QString place() const;
    // The name logs and messages give it: "host:port/database", or "localhost/database" where
    // the driver takes the server's local socket and no port is used.
    QString shownPlace() const;
    // The driver reaches the server over its local socket: "localhost" without a CA (with one
    // the TLS relay goes by TCP to the port).
    bool overLocalSocket() const;
};

// "host" or "host:port" as host and port; the port is defaultPort when none or no valid one is given.
std::pair<QString, quint16> hostAndPort(const QString &text, quint16 defaultPort);
// The route to host:port with the driver's waits in seconds. With a CA file the driver goes
// through the station's TLS relay (core/ServerTlsRelay.h): TLS required, the server's certificate
// checked against the CA and its name against host. None with the reason in error when the CA
// file cannot be used.
std::optional<MysqlRoute> mysqlRoute(const QString &host, quint16 port, int connectSeconds, int readSeconds,
                                     int writeSeconds, const QString &caFile, QString *error);

} // namespace core
