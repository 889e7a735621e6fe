/*
 * Gives each test a fresh station database, in SQLite or, when the environment asks for it, on the
 * MariaDB test server. On SQLite the schema script builds a new file in a temporary folder. On the
 * server, one database per process is built from the MariaDB schema and afterwards only truncated
 * between tests, unless a test changed its shape. The constructor prepares the data and opens the
 * station on it, and the destructor closes it. The other members run scripts, open second
 * connections, and build lock, trigger and settings text for either engine.
 */
#include "support/TestDatabase.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SqlDialect.h"
#include "support/MariaDbServer.h"

#include <QCoreApplication>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

// The text with each '{today+N}' / '{today-N}' written as the clock's day N days later / earlier.
QString withDemoDates(QString text)
{
    // Each pass replaces the leftmost token and searches again from the start, so "{today+3}"
    // becomes the date three days after Clock::today() in ISO form.
    static const QRegularExpression dayToken(QStringLiteral("\\{today([+-]\\d+)\\}"));
    const QDate today = core::Clock::today();
    QRegularExpressionMatch match;
    while ((match = dayToken.match(text)).hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(),
                     today.addDays(match.captured(1).toInt()).toString(Qt::ISODate));
    return text;
}

// Splits an SQL file into statements; the files keep ';' out of comments and literals.
QStringList scriptStatements(const QString &scriptPath)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Date tokens are replaced before comment lines are dropped, and only a line whose trimmed
    // text starts with "--" counts as a comment.
    for (const QString &line : withDemoDates(QString::fromUtf8(file.readAll())).split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines.append(line);
    }
    QStringList statements;
    // Cuts at every ';' and drops blank pieces, such as the one after the last ';'.
    for (const QString &statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        if (!statement.trimmed().isEmpty())
            statements.append(statement);
    }
    return statements;
}

QString processDatabase()
{
    // Named after the process id, so test processes running at once on one server use separate
    // databases.
    return QStringLiteral("station_test_%1").arg(QCoreApplication::applicationPid());
}

// The shape of a database: a test that dropped a table or left a trigger changes it.
QVariant shapeOf(const MariaDbServer &server, const QString &database)
{
    // A trigger weighs 1000 and a column weighs 1, so 40 columns and 1 trigger give 1040, and
    // adding a trigger or dropping a table changes the number.
    return server.value(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = '%1') "
                       "+ 1000 * (SELECT COUNT(*) FROM information_schema.triggers "
                       "WHERE trigger_schema = '%1')")
            .arg(database));
}

// Every table of the process's database emptied, its counters back at 1; made afresh the first
// time and whenever a test changed its shape.
bool emptyProcessDatabase()
{
    // These persist across the tests of this process: the freshly built shape and the TRUNCATE
    // statements to run.
    static QVariant freshShape;
    static QStringList emptying;
    const MariaDbServer server = MariaDbServer::fixture();
    const QString database = processDatabase();
    // freshShape is invalid until the first build in this process, so the first test always
    // recreates the database and drops what an earlier run left.
    if (!freshShape.isValid() || shapeOf(server, database) != freshShape) {
        if (!TestDatabase::createOnServer(database))
            return false;
        freshShape = shapeOf(server, database);
        const QString name = QStringLiteral("tables-of-test-database");
        {
            // The scope ends db and tables before removeDatabase, so the connection is no longer
            // in use when it is removed.
            QSqlDatabase db = server.admin(name);
            QSqlQuery tables(db);
            tables.exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = '%1'")
                            .arg(database));
            emptying.clear();
            while (tables.next())
                emptying.append(QStringLiteral("TRUNCATE TABLE `%1`.`%2`").arg(database, tables.value(0).toString()));
        }
        QSqlDatabase::removeDatabase(name);
        // A freshly built database is already empty, so no truncation runs.
        return true;
    }
    QString error;
    const bool ok = server.run(emptying, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

} // namespace

TestDatabase::Engine TestDatabase::engine()
{
    // Any value other than exactly "mariadb", unset included, selects SQLite.
    return qgetenv("STATION_TEST_DATABASE") == "mariadb" ? Engine::MariaDB : Engine::SQLite;
}

QByteArray TestDatabase::commitRequest()
{
    return QByteArrayLiteral("COMMIT");
}

core::DatabaseServer TestDatabase::server(const QString &database)
{
    return MariaDbServer::account(MariaDbServer::fixture().port, database.isEmpty() ? processDatabase() : database);
}

bool TestDatabase::createOnServer(const QString &name)
{
    QString error;
    const bool ok = createOnServer(MariaDbServer::fixture(), name, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

bool TestDatabase::createOnServer(const MariaDbServer &server, const QString &name, QString *error)
{
    // The drop comes first, so a leftover database of the same name is replaced, and USE makes the
    // script's unqualified names land in the new one.
    QStringList statements = {
        QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name),
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE %2").arg(name, core::sql::TextCollation),
        QStringLiteral("USE `%1`").arg(name)};
    statements += scriptStatements(QStringLiteral(STATION_SOURCE_DIR "/db/schema-mariadb.sql"));
    return server.run(statements, error);
}

bool TestDatabase::runScriptOnServer(const QString &database, const QString &scriptPath)
{
    // Runs the same session statements that openOnServer uses, then the whole script inside one
    // transaction, closed by COMMIT at the end.
    QStringList statements = core::sql::mariaDbSession(core::DatabaseServer::StatementTimeoutSeconds);
    statements += {QStringLiteral("USE `%1`").arg(database), QStringLiteral("START TRANSACTION")};
    statements += scriptStatements(scriptPath);
    statements.append(QStringLiteral("COMMIT"));
    QString error;
    const bool ok = MariaDbServer::fixture().run(statements, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

bool TestDatabase::createFromSchema(const QString &filePath)
{
    return runScript(filePath, QStringLiteral(STATION_SCHEMA_SQL));
}

bool TestDatabase::runScript(const QString &filePath, const QString &scriptPath)
{
    const QString name = QStringLiteral("schema-builder");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(filePath);
        ok = db.open() && db.transaction(); // one transaction: one write to disk, not one per table
        QSqlQuery query(db);
        const QStringList statements = scriptStatements(scriptPath);
        // A missing, unreadable or empty script counts as a failure.
        ok = ok && !statements.isEmpty();
        for (const QString &statement : statements) {
            // Every statement is tried even after one fails, so each failure is reported.
            if (!query.exec(statement)) {
                ADD_FAILURE() << query.lastError().text().toStdString() << " in " << statement.toStdString();
                ok = false;
            }
        }
        // commit() is called first, so it runs even when ok is already false.
        ok = db.commit() && ok;
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

TestDatabase::TestDatabase()
{
    // Server runs reuse the process's database, while SQLite runs build a new file; either way the
    // station is then opened on it.
    EXPECT_TRUE(onServer() ? emptyProcessDatabase() : createFromSchema(filePath()));
    QString error;
    EXPECT_TRUE(reopen(&error)) << error.toStdString();
}

QSqlDatabase TestDatabase::openOther(const QString &connectionName) const
{
    if (onServer())
        return openOnServer(connectionName);
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    other.setDatabaseName(filePath());
    other.open();
    return other;
}

QSqlDatabase TestDatabase::openOnServer(const QString &connectionName)
{
    const core::DatabaseServer account = server();
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    other.setHostName(account.host);
    other.setPort(account.port);
    other.setDatabaseName(account.database);
    other.setUserName(account.user);
    other.setPassword(account.password);
    if (other.open()) {
        QSqlQuery session(other);
        for (const QString &statement : core::sql::mariaDbSession(core::DatabaseServer::StatementTimeoutSeconds))
            session.exec(statement);
    }
    return other;
}

QStringList TestDatabase::holdWriteLock()
{
    // BEGIN IMMEDIATE takes SQLite's write lock at once; on the server, one LOCK TABLES statement
    // takes a READ lock on every table of the current database, which holds back other
    // connections' writes.
    if (!onServer())
        return {QStringLiteral("BEGIN IMMEDIATE")};
    QStringList tables;
    QSqlQuery names = core::runQuery(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                    "WHERE table_schema = DATABASE()"));
    while (names.next())
        tables.append(QStringLiteral("\"%1\" READ").arg(names.value(0).toString()));
    return {QStringLiteral("LOCK TABLES ") + tables.join(QStringLiteral(", "))};
}

QString TestDatabase::releaseWriteLock()
{
    return onServer() ? QStringLiteral("UNLOCK TABLES") : QStringLiteral("ROLLBACK");
}

void TestDatabase::killStationConnection()
{
    // The id comes from the connection that core::queryValue uses, and the kill is sent through
    // the fixture's own connection.
    const QString id = core::queryValue(QStringLiteral("SELECT CONNECTION_ID()")).toString();
    QString error;
    EXPECT_TRUE(MariaDbServer::fixture().run({QStringLiteral("KILL CONNECTION ") + id}, &error)) << error.toStdString();
}

int TestDatabase::openTransactions()
{
    // Counts the InnoDB transactions that are open on connections whose current database is this
    // process's.
    return MariaDbServer::fixture()
        .value(QStringLiteral("SELECT count(*) FROM information_schema.innodb_trx t JOIN information_schema.PROCESSLIST p "
                              "ON p.ID = t.trx_mysql_thread_id WHERE p.DB = '%1'")
                   .arg(processDatabase()))
        .toInt();
}

void TestDatabase::addTrigger(const QString &name, const QString &event, const QString &statement)
{
    // MariaDB takes a single statement after FOR EACH ROW, while SQLite needs a BEGIN ... END body
    // with the statement ended by ';'.
    core::runQuery(onServer() ? QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW %3").arg(name, event, statement)
                              : QStringLiteral("CREATE TRIGGER %1 %2 BEGIN %3; END").arg(name, event, statement));
}

void TestDatabase::addRefusal(const QString &name, const QString &event, const QString &message)
{
    // Makes the event fail with message: a SIGNAL with SQLSTATE '45000' on MariaDB, and
    // RAISE(ABORT) in SQLite, which also undoes the current statement.
    addTrigger(name, event,
               onServer() ? QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '%1'").arg(message)
                          : QStringLiteral("SELECT RAISE(ABORT, '%1')").arg(message));
}

QStringList TestDatabase::settingLines() const
{
    QStringList lines;
    for (const auto &[name, value] : settings())
        lines.append(name + QLatin1Char('=') + value);
    return lines;
}

void TestDatabase::writeSettings() const
{
    for (const auto &[name, value] : settings())
        core::GravaIni(core::GeneralSection, name, value);
}

std::vector<std::pair<QString, QString>> TestDatabase::settings() const
{
    // The data folder always comes first, and server runs append the account settings after it.
    std::vector<std::pair<QString, QString>> keys = {{core::key::DataFolder.name(), folder()}};
    if (onServer())
        std::ranges::copy(serverSettings(), std::back_inserter(keys));
    return keys;
}

std::vector<std::pair<QString, QString>> TestDatabase::serverSettings()
{
    return MariaDbServer::settingsFor(server());
}

bool TestDatabase::reopen(QString *error) const
{
    return onServer() ? core::Database::openServer(server(), folder(), error) : core::Database::open(folder(), error);
}

TestDatabase::~TestDatabase()
{
    core::Database::close();
}

QString TestDatabase::folder() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TestDatabase::filePath() const
{
    return folder() + core::Database::FileName;
}

void TestDatabase::insert(const QString &table, const Row &row) const
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const auto &[column, value] : row) {
        // One '?' is added per column and the values are bound in the same order, so a row of a=1
        // and b=2 gives INSERT INTO "t" ("a","b") VALUES (?,?).
        columns.append(QLatin1Char('"') + column + QLatin1Char('"'));
        marks.append(QStringLiteral("?"));
        values.append(value);
    }
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    try {
        core::runQuery(sql, values);
    } catch (const core::DatabaseError &error) {
        ADD_FAILURE() << error.what();
    }
}

int TestDatabase::count(const QString &table, const QString &where, const QVariantList &values) const
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table);
    // where is added as SQL text and values bind its '?' marks, so "n > ?" with {3} counts the
    // rows whose n is above 3.
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return core::queryValue(sql, values).toInt();
}

} // namespace testing_support
