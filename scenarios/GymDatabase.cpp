/*
 * Holds the gym either as the SQLite file of the day folder or as a MariaDB database on a server
 * this object starts, so the runner's connections need not care which. The server constructor
 * starts the server and copies the generated gym onto it under one fixed name; the destructor
 * stops it. addConnection, open and sql then set up connections and statements for whichever
 * engine holds the gym. The stop, start, stall and resume calls act on the server process and need
 * the server form.
 */
#include "GymDatabase.h"

#include "Failure.h"
#include "ServerCertificates.h"
#include "core/database/Database.h"
#include "core/database/DatabaseServer.h"
#include "core/database/SqlDialect.h"
#include "support/ServerCopy.h"

#include <QSqlError>
#include <QSqlQuery>

#include <csignal>

namespace scenarios {

namespace {

// The single database name used on the server for the account, the copy and every route.
const QString GymName = QStringLiteral("gym");

core::DatabaseServer accountOn(const testing_support::MariaDbServer &server)
{
    return testing_support::MariaDbServer::account(server.port, GymName);
}

} // namespace

GymDatabase::GymDatabase(const DayFolder &folder) : m_file(folder.databaseFile())
{
}

GymDatabase::GymDatabase(const QString &serverFolder, const QString &generatedGym)
{
    // Either failure throws through fail(), with the server's or the copy's error text in the
    // message.
    QString error;
    m_server = testing_support::MariaDbServer::start(serverFolder, serverCertificates(), &error);
    if (!m_server)
        fail(QStringLiteral("the gym's database server did not start: ") + error);
    if (!testing_support::copyToServer(generatedGym, *m_server, GymName, &error))
        fail(QStringLiteral("cannot put %1 on the server: %2").arg(generatedGym, error));
}

GymDatabase::~GymDatabase()
{
    // Only a server that this object started is stopped; the file form leaves nothing behind.
    if (m_server)
        testing_support::MariaDbServer::stop(m_server->folder);
}

QString GymDatabase::place() const
{
    return m_server ? accountOn(*m_server).place() : m_file;
}

DayFolder::Settings GymDatabase::settings() const
{
    if (!m_server)
        return {};
    // The server's account keys, turned into the list of pairs that DayFolder writes. The file
    // form gives none, so the station keeps the database of its own folder.
    const auto keys = testing_support::MariaDbServer::settingsFor(accountOn(*m_server));
    return {keys.begin(), keys.end()};
}

QSqlDatabase GymDatabase::addConnection(const QString &name, Use use) const
{
    if (!m_server) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_file);
        // The watch opens read-only with a 50 ms busy timeout, so a locked file fails quickly and
        // is read next time. A writer waits as long as the station does.
        db.setConnectOptions(use == Use::Watch
                                 ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=50")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(core::Database::DefaultBusyTimeoutMs));
        return db;
    }
    const core::DatabaseServer account = accountOn(*m_server);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    QString error;
    const std::optional<core::MysqlRoute> route = account.route(&error);
    // With no route, the connection comes back with none of the server's settings, and the route's
    // error is not passed on.
    if (!route)
        return db;
    db.setHostName(route->host);
    db.setPort(route->port);
    db.setDatabaseName(account.database);
    db.setUserName(account.user);
    db.setPassword(account.password);
    db.setConnectOptions(route->options);
    return db;
}

bool GymDatabase::open(QSqlDatabase &db) const
{
    // Closing first means that a connection that was already open comes back with a fresh session.
    db.close();
    if (!db.open())
        return false;
    if (!m_server)
        return true;
    // Each new server session runs the station's own session statements with the station's
    // statement timeout, so the runner's queries behave like the station's. The first statement
    // that fails returns false.
    for (const QString &statement : core::sql::mariaDbSession(core::DatabaseServer::StatementTimeoutSeconds)) {
        if (!QSqlQuery(db).exec(statement))
            return false;
    }
    return true;
}

QString GymDatabase::sql(const QString &statement) const
{
    if (!m_server)
        return statement;
    // For example, "CAST(Aluno AS INTEGER)" in a watch query becomes "CAST(Aluno AS SIGNED)". Only
    // the exact text " AS INTEGER)" is replaced.
    return core::sql::forMariaDb(statement).replace(QStringLiteral(" AS INTEGER)"), QStringLiteral(" AS SIGNED)"));
}

bool GymDatabase::stopServer(QString *error)
{
    // Like the other three process calls, this dereferences m_server, so it needs the server form
    // of the gym.
    if (testing_support::MariaDbServer::stop(m_server->folder))
        return true;
    *error = QStringLiteral("the gym's database server did not stop");
    return false;
}

bool GymDatabase::startServer(QString *error)
{
    return m_server->launch(error);
}

bool GymDatabase::stallServer(QString *error)
{
    // ::kill returns 0 when the signal was sent. SIGSTOP cannot be caught, so the server halts
    // where it is until SIGCONT.
    if (::kill(pid_t(m_server->pid), SIGSTOP) == 0)
        return true;
    *error = QStringLiteral("the gym's database server could not be stopped where it is");
    return false;
}

bool GymDatabase::resumeServer(QString *error)
{
    if (::kill(pid_t(m_server->pid), SIGCONT) == 0)
        return true;
    *error = QStringLiteral("the gym's database server could not be resumed");
    return false;
}

} // namespace scenarios
