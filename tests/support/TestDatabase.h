#pragma once

#include "core/database/DatabaseServer.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <utility>
#include <vector>

namespace testing_support {

class MariaDbServer;

using Row = std::vector<std::pair<QString, QVariant>>;

// A shared database opened as the station's connection, on the engine the run names: by default
// an SQLite file built from db/schema.sql in a temporary data folder; with the environment
// variable STATION_TEST_DATABASE=mariadb a database of the tests' MariaDB server built from
// db/schema-mariadb.sql (one per test process, emptied for each test), with the temporary folder
// as its data folder. insert() adds one row given as column/value pairs.
class TestDatabase
{
public:
    enum class Engine { SQLite, MariaDB };
    static Engine engine();
    static bool onServer() { return engine() == Engine::MariaDB; }

    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    QString folder() const; // the data folder, ending with "/"
    QString filePath() const; // the SQLite file
    // The settings of section "Geral" that lead the station to this database: "Banco de Dados"
    // and, on a server, the server's keys; as INI lines, or written to acesso.ini.
    QStringList settingLines() const;
    void writeSettings() const;
    // Opens the station's connection on this database again; false with the reason in error.
    bool reopen(QString *error = nullptr) const;
    // Another program's connection on this database, opened, under connectionName; remove it
    // with QSqlDatabase::removeDatabase.
    QSqlDatabase openOther(const QString &connectionName) const;
    // On a server: such a connection on the process's database, the one server() names.
    static QSqlDatabase openOnServer(const QString &connectionName);
    // Statements with which another program's connection holds the write lock of the whole
    // database (others still read), and the one that lets it go.
    static QStringList holdWriteLock();
    static QString releaseWriteLock();
    // On a server: the bytes of the station's commit, inside the block that carries a
    // transaction whole (a TcpRelay may hold the answers, or everything, from there on).
    static QByteArray commitRequest();
    // On a server: the server ends the station's connection, as a restart or a cut would.
    static void killStationConnection();
    // On a server: the transactions open on the process's database, every session's.
    static int openTransactions();

    // A trigger name on event ("BEFORE UPDATE ON alunos") running one statement, on either
    // engine; addRefusal's trigger refuses the write with message.
    static void addTrigger(const QString &name, const QString &event, const QString &statement);
    static void addRefusal(const QString &name, const QString &event, const QString &message);
    // On a server: the server's account on this database (or on another of its databases).
    static core::DatabaseServer server(const QString &database = {});
    // On a server: creates database name afresh from db/schema-mariadb.sql; false on any error.
    static bool createOnServer(const QString &name);
    // The same on another server; false with the reason in error.
    static bool createOnServer(const MariaDbServer &server, const QString &name, QString *error);
    // On a server: runs an SQL file in one transaction on database, in the station's session.
    static bool runScriptOnServer(const QString &database, const QString &scriptPath);
    // On a server: the keys of section "Geral" that name server() and its account.
    static std::vector<std::pair<QString, QString>> serverSettings();
    void insert(const QString &table, const Row &row) const;
    int count(const QString &table, const QString &where = {}, const QVariantList &values = {}) const;

    // Builds a fresh database file from the schema in folder; false on any error.
    static bool createFromSchema(const QString &filePath);
    // Runs every statement of an SQL file on the database file; false on any error. In both
    // runners '{today+N}' / '{today-N}' stand for the clock's day N days later / earlier.
    static bool runScript(const QString &filePath, const QString &scriptPath);

private:
    std::vector<std::pair<QString, QString>> settings() const;

    QTemporaryDir m_dir;
};

} // namespace testing_support
