#include "core/database/Database.h"
#include "core/database/DatabaseServer.h"
#include "core/database/ServerProbe.h"
#include "support/MariaDbServer.h"
#include "support/RelayedServer.h"
#include "support/ServerCopy.h"
#include "support/StationFolder.h"
#include "support/TcpRelay.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace {

using testing_support::TestDatabase;

// Table -> column -> default, as one engine's catalogue gives them.
using Columns = std::map<QString, std::map<QString, QString>>;

Columns sqliteSchema()
{
    const QTemporaryDir dir;
    const QString file = dir.filePath(core::Database::FileName);
    EXPECT_TRUE(TestDatabase::createFromSchema(file));
    const QString name = QStringLiteral("schema-reader");
    Columns columns;
    EXPECT_TRUE(core::Database::openNamed(name, dir.path()));
    {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery tables = core::runQuery(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                             "AND name NOT LIKE 'sqlite%'"));
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            QSqlQuery info =
                core::runQuery(db, QStringLiteral("SELECT name, dflt_value FROM pragma_table_info(?)"), {table});
            while (info.next())
                columns[table][info.value(0).toString()] = info.value(1).toString();
        }
    }
    core::Database::closeNamed(name);
    return columns;
}

Columns serverSchema()
{
    Columns columns;
    QSqlQuery info = core::runQuery(QStringLiteral("SELECT table_name, column_name, column_default FROM "
                                                   "information_schema.columns WHERE table_schema = DATABASE()"));
    while (info.next()) {
        if (info.value(1).toString() == QLatin1String("rowid")) // SQLite's own row key, made a column
            continue;
        const QString fallback = info.value(2).toString();
        columns[info.value(0).toString()][info.value(1).toString()] =
            fallback == QLatin1String("NULL") ? QString() : fallback;
    }
    return columns;
}

// Both schemas name the same tables and columns, spelled alike, with the same yes/no defaults.
TEST(SharedDatabaseEngines, BothSchemasDefineTheSameTablesColumnsAndYesNoDefaults)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "compares with the server's schema";
    const TestDatabase db;
    const Columns sqlite = sqliteSchema();
    const Columns server = serverSchema();
    ASSERT_EQ(sqlite.size(), 36u);
    std::set<QString> sqliteTables, serverTables;
    for (const auto &[table, columns] : sqlite)
        sqliteTables.insert(table);
    for (const auto &[table, columns] : server)
        serverTables.insert(table);
    EXPECT_EQ(serverTables, sqliteTables);
    for (const auto &[table, columns] : sqlite) {
        const auto found = server.find(table);
        if (found == server.end())
            continue;
        std::set<QString> names, serverNames;
        for (const auto &[column, fallback] : columns) {
            names.insert(column);
            const auto other = found->second.find(column);
            if (other != found->second.end()) {
                EXPECT_EQ(other->second, fallback) << table.toStdString() << "." << column.toStdString();
            }
        }
        for (const auto &[column, fallback] : found->second)
            serverNames.insert(column);
        EXPECT_EQ(serverNames, names) << table.toStdString();
    }
}

// Text compares without case, accented letters too, but keeps the accents, on either engine.
TEST(SharedDatabaseEngines, TextComparesWithoutCaseButWithItsAccents)
{
    const TestDatabase db;
    db.insert(QStringLiteral("acesso"),
              {{QStringLiteral("Tipo"), QStringLiteral("Usuário")}, {QStringLiteral("Nome"), QStringLiteral("ação")}});
    const auto found = [&](const QString &kind) {
        return db.count(QStringLiteral("acesso"), QStringLiteral("Tipo = ? COLLATE BR_NOCASE"), {kind});
    };
    EXPECT_EQ(found(QStringLiteral("USUÁRIO")), 1);
    EXPECT_EQ(found(QStringLiteral("usuário")), 1);
    EXPECT_EQ(found(QStringLiteral("USUARIO")), 0);
    EXPECT_EQ(found(QStringLiteral("USUÁRIO ")), 0);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT upper_br(Nome) FROM acesso")).toString(), QStringLiteral("AÇÃO"));
    EXPECT_EQ(db.count(QStringLiteral("acesso"), QStringLiteral("upper_br(Nome) LIKE ? ESCAPE '\\'"),
                       {QStringLiteral("A\\_ÃO")}),
              0);
    EXPECT_EQ(db.count(QStringLiteral("acesso"), QStringLiteral("Nome IS ?"), {QVariant()}), 0);
    EXPECT_EQ(db.count(QStringLiteral("acesso"), QStringLiteral("\"código\" IS ?"), {QVariant()}), 1);
}

// Every row of each table as text, one line a row, in key order; SQLite's rowid leads each line.
std::map<QString, QStringList> contentsOf(const QSqlDatabase &db, const QStringList &tables, const QString &keyFor)
{
    std::map<QString, QStringList> contents;
    for (const QString &table : tables) {
        QSqlQuery rows(db);
        EXPECT_TRUE(rows.exec(keyFor.arg(table))) << table.toStdString();
        while (rows.next()) {
            QStringList values;
            for (int column = 0; column < rows.record().count(); ++column)
                values.append(rows.isNull(column) ? QStringLiteral("<null>") : rows.value(column).toString());
            contents[table].append(values.join(QLatin1Char('|')));
        }
    }
    return contents;
}

// A generated gym moves onto a server whole: every table's rows, Nulls, accents, the characters
// the load escapes, blobs byte for byte and the keys of the rows, SQLite's own rowid of the
// history included.
TEST(SharedDatabaseEngines, AnSQLiteDatabaseCopiedOntoTheServerHoldsTheSameRowsUnderTheSameKeys)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "copies onto the server";
    const QTemporaryDir dir;
    const QString file = dir.filePath(core::Database::FileName);
    ASSERT_TRUE(TestDatabase::createFromSchema(file));
    ASSERT_TRUE(TestDatabase::runScript(file, QStringLiteral(STATION_SOURCE_DIR "/demo/data.sql")));
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte.append(char(byte));
    QStringList tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy-source"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery write(db);
        ASSERT_TRUE(write.exec(QStringLiteral("BEGIN")));
        for (int row = 1; row <= 450; ++row) {
            write.prepare(QStringLiteral("INSERT INTO \"HISTÓRICO\" (rowid, \"usuário\", Aluno, Data, Hora, \"ação\") "
                                         "VALUES (?, ?, ?, '2026-12-14', '10:00:00', 'ACESSO LIBERADO')"));
            write.addBindValue(row * 3);
            const QString user = row % 3 == 0 ? QStringLiteral("a\tb\\c\r\nd'e\\N") : QStringLiteral("RECEPÇÃO");
            write.addBindValue(row % 2 ? QVariant(user) : QVariant());
            write.addBindValue(QString::number(row));
            ASSERT_TRUE(write.exec());
        }
        write.prepare(QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, '7', 1)"));
        write.addBindValue(everyByte);
        ASSERT_TRUE(write.exec());
        ASSERT_TRUE(write.exec(QStringLiteral("COMMIT")));
        QSqlQuery names(db);
        ASSERT_TRUE(names.exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")));
        while (names.next())
            tables.append(names.value(0).toString());
    }
    const testing_support::MariaDbServer server = testing_support::MariaDbServer::fixture();
    const QString database = QStringLiteral("station_copy_%1").arg(QCoreApplication::applicationPid());
    QString error;
    ASSERT_TRUE(testing_support::copyToServer(file, server, database, &error)) << error.toStdString();
    std::map<QString, QStringList> copied;
    {
        QSqlDatabase db = server.admin(QStringLiteral("copy-target"));
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("USE `%1`").arg(database)));
        copied = contentsOf(db, tables, QStringLiteral("SELECT _rowid, `%1`.* FROM `%1` ORDER BY _rowid"));
        QSqlQuery blob(db);
        ASSERT_TRUE(blob.exec(QStringLiteral("SELECT template FROM Biometrics WHERE identificador = '7'")));
        ASSERT_TRUE(blob.next());
        EXPECT_EQ(blob.value(0).toByteArray(), everyByte);
    }
    const auto original = contentsOf(QSqlDatabase::database(QStringLiteral("copy-source")), tables,
                                     QStringLiteral("SELECT rowid, * FROM \"%1\" ORDER BY rowid"));
    QSqlDatabase::removeDatabase(QStringLiteral("copy-source"));
    QSqlDatabase::removeDatabase(QStringLiteral("copy-target"));
    server.run({QStringLiteral("DROP DATABASE `%1`").arg(database)});
    EXPECT_EQ(original.at(QStringLiteral("HISTÓRICO")).size(), 450);
    EXPECT_EQ(copied, original);
}

} // namespace

// A statement run again is the one prepared before, yet every run reads the database as it is
// then: what another program wrote in between, the same statement inside its own rows, and the
// connection opened again.
TEST(SharedDatabaseEngines, KeptStatementsReadTheDatabaseAsItIsAtEachRun)
{
    TestDatabase db;
    const QString messages = QStringLiteral("SELECT Mensagem FROM broadcast ORDER BY Mensagem");
    for (const char *message : {"A", "B"})
        db.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QString::fromLatin1(message)}});
    EXPECT_EQ(core::queryValue(messages).toString(), QStringLiteral("A")); // "B" is left unread

    const QString otherProgram = QStringLiteral("other-program");
    {
        QSqlDatabase other = db.openOther(otherProgram);
        QSqlQuery write(other);
        EXPECT_TRUE(write.exec(QStringLiteral("DELETE FROM broadcast WHERE Mensagem = 'A'")));
    }
    QSqlDatabase::removeDatabase(otherProgram);
    EXPECT_EQ(core::queryValue(messages).toString(), QStringLiteral("B"));

    QStringList pairs;
    core::forEachRow(messages, {}, [&](const QSqlQuery &row) {
        pairs.append(row.value(0).toString() + core::queryValue(messages).toString());
        return true;
    });
    EXPECT_EQ(pairs, QStringList{QStringLiteral("BB")});

    ASSERT_TRUE(db.reopen());
    EXPECT_EQ(core::execute(QStringLiteral("DELETE FROM broadcast WHERE Mensagem = ?"), {QStringLiteral("B")}), 1);
    EXPECT_FALSE(core::queryValue(messages).isValid());
}

// Whatever a value holds comes back as it was written, and one that looks like SQL is only a
// value: on a server the values travel inside the statement's text.
TEST(SharedDatabaseEngines, ValuesComeBackAsWrittenWhateverTheyHold)
{
    TestDatabase db;
    const QString texts[] = {
        QStringLiteral("it's"),
        QStringLiteral("C:\\fotos\\A001.jpg"),
        QStringLiteral("\\'"),
        QStringLiteral("'; DELETE FROM broadcast; --"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("? and \"?\""),
        QStringLiteral("JOÃO 😀 ação"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QString(),
    };
    for (const QString &text : texts)
        core::execute(QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)"),
                      {text.isNull() ? QVariant() : text});
    for (const QString &text : texts) {
        if (text.isNull())
            continue;
        EXPECT_EQ(core::queryValue(QStringLiteral("SELECT count(*) FROM broadcast WHERE Mensagem = ?"), {text}).toInt(),
                  1)
            << text.toStdString();
    }
    QStringList read;
    core::forEachRow(QStringLiteral("SELECT Mensagem FROM broadcast ORDER BY rowid"), {}, [&](const QSqlQuery &row) {
        read.append(row.value(0).toString());
        return true;
    });
    EXPECT_EQ(read, QStringList(std::begin(texts), std::end(texts)));
    EXPECT_TRUE(
        core::queryValue(QStringLiteral("SELECT Mensagem FROM broadcast WHERE Mensagem IS ?"), {QVariant()}).isNull());

    const QVariantList numbers = {QVariant(-2147483648LL * 4), QVariant(0.1), QVariant(true), QVariant(7u)};
    const QVariantList back = {QVariant(-8589934592LL), QVariant(0.1), QVariant(1), QVariant(7)};
    for (qsizetype i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(core::queryValue(QStringLiteral("SELECT ? + 0"), {numbers.at(i)}).toDouble(), back.at(i).toDouble());
}

// Statements run together are written all or none.
TEST(SharedDatabaseEngines, StatementsRunTogetherAreWrittenAllOrNone)
{
    TestDatabase db;
    const QString insert = QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)");
    const auto messages = [] { return core::queryValue(QStringLiteral("SELECT count(*) FROM broadcast")).toInt(); };
    EXPECT_TRUE(core::executeTogether({{insert, {QStringLiteral("A")}}, {insert, {QStringLiteral("B'")}}}));
    EXPECT_EQ(messages(), 2);

    EXPECT_THROW(
        core::executeTogether({{insert, {QStringLiteral("C")}}, {QStringLiteral("DELETE FROM nao_existe"), {}}}),
        core::DatabaseError);
    EXPECT_EQ(messages(), 2);
    EXPECT_FALSE(core::Database::inTransaction());

    // A required write that changes no row: nothing written, and the answer says so.
    const core::Statement takesA =
        core::Statement::requiredWrite(QStringLiteral("DELETE FROM broadcast WHERE Mensagem = 'A'"), {});
    EXPECT_TRUE(core::executeTogether({{insert, {QStringLiteral("D")}}, takesA}));
    EXPECT_EQ(messages(), 2);
    EXPECT_FALSE(core::executeTogether({{insert, {QStringLiteral("E")}}, takesA}));
    EXPECT_EQ(messages(), 2);
    EXPECT_FALSE(core::Database::inTransaction());
}

namespace {

// The statements the station's connection sent the server so far: its round trips.
int roundTripsToServer()
{
    return core::queryValue(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                           "WHERE VARIABLE_NAME = 'QUESTIONS'"))
        .toInt();
}

// Whether another connection finds the member's row, and their rows of acesso, locked.
bool lockedForOthers(QSqlDatabase &other, int codigo)
{
    QSqlQuery query(other);
    const bool member = query.exec(QStringLiteral("SELECT * FROM alunos WHERE Codigo = %1 FOR UPDATE NOWAIT").arg(codigo));
    const bool rows =
        query.exec(QStringLiteral("SELECT * FROM acesso WHERE `código` = %1 FOR UPDATE NOWAIT").arg(codigo));
    EXPECT_EQ(member, rows) << "both rows or neither";
    return !member;
}

} // namespace

// A statement of the session's own that waits for the next statement (a named lock let go)
// goes in that statement's round trip, after it and only once it is done: a failed one leaves it
// waiting; a read still reads and a write still tells the rows it changed.
TEST(SharedDatabaseEngines, WhatWaitsForTheNextStatementGoesInItsRoundTripOnceItIsDone)
{
    TestDatabase db;
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "nothing waits for a statement on SQLite";
    QSqlDatabase other = db.openOther(QStringLiteral("other"));
    const auto heldHere = [&other](const QString &lock) {
        QSqlQuery query(other);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(lock)) && query.next());
        return query.value(0).toInt() == 0;
    };
    const QString insert = QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)");
    for (const QString &lock : {QStringLiteral("by-a-read"), QStringLiteral("by-a-write"), QStringLiteral("by-a-transaction")}) {
        ASSERT_EQ(core::queryValue(QStringLiteral("SELECT GET_LOCK(?, 0)"), {lock}).toInt(), 1);
        core::sendWithNextStatement(lock, QStringLiteral("DO RELEASE_LOCK(?)"), {lock});
        EXPECT_THROW(core::queryValue(QStringLiteral("SELECT * FROM nao_existe")), core::DatabaseError);
        EXPECT_THROW(core::execute(QStringLiteral("DELETE FROM nao_existe")), core::DatabaseError);
        EXPECT_TRUE(heldHere(lock)) << "a failed statement leaves it waiting";

        const quint64 before = core::Database::statementCount();
        if (lock == QStringLiteral("by-a-read"))
            EXPECT_EQ(core::queryValue(QStringLiteral("SELECT ? || '!'"), {lock}).toString(), lock + QLatin1Char('!'));
        else if (lock == QStringLiteral("by-a-write"))
            EXPECT_EQ(core::execute(insert, {lock}), 1);
        else
            EXPECT_TRUE(core::executeTogether({{insert, {lock}}}));
        EXPECT_EQ(core::Database::statementCount() - before, 1u) << "none of its own";
        EXPECT_FALSE(heldHere(lock)) << lock.toStdString();
        EXPECT_FALSE(core::waitsForNextStatement(lock));
    }
    // One taken back before the next statement stays held.
    ASSERT_EQ(core::queryValue(QStringLiteral("SELECT GET_LOCK('kept', 0)")).toInt(), 1);
    core::sendWithNextStatement(QStringLiteral("kept"), QStringLiteral("DO RELEASE_LOCK('kept')"), {});
    EXPECT_TRUE(core::withdrawFromNextStatement(QStringLiteral("kept")));
    core::execute(insert, {QStringLiteral("after")});
    EXPECT_TRUE(heldHere(QStringLiteral("kept")));
}

// A claim and its person's row locks: the locks count with the claim, and on a server they, the
// isolation level, the writes and the commit go in one round trip, a required write's too; the
// commit frees the rows.
TEST(SharedDatabaseEngines, AClaimsRowLocksTravelInItsRoundTripAndCountWithIt)
{
    TestDatabase db;
    for (const int codigo : {1, 2}) {
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), codigo}, {QStringLiteral("PtosAcesso"), 0}});
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("código"), codigo}, {QStringLiteral("Tipo"), QStringLiteral("Aluno")}});
    }
    const auto claimFor = [](int round) {
        const QString stamp = QStringLiteral("2026031010000%1").arg(round);
        return std::vector<core::Statement>{
            core::Statement::rowLock(QStringLiteral("SELECT count(*) FROM alunos WHERE Codigo = ?"), {1}),
            core::Statement::rowLock(QStringLiteral("SELECT count(*) FROM acesso WHERE \"código\" = ?"), {1}),
            {QStringLiteral("UPDATE alunos SET PtosAcesso = PtosAcesso + 1 WHERE Codigo = ?"), {1}},
            {QStringLiteral("INSERT INTO LogAcesso (Codigo, TipoPessoa, dataHoraUltAcesso) SELECT 1, 'ALUNO', ? "
                            "WHERE NOT EXISTS (SELECT 1 FROM LogAcesso WHERE dataHoraUltAcesso = ?)"),
             {stamp, stamp},
             true}};
    };
    const core::Statement broadcast =
        core::Statement::requiredWrite(QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES ('A')"), {});
    std::optional<QSqlDatabase> other;
    if (TestDatabase::onServer())
        other = TestDatabase::openOnServer(QStringLiteral("other-station"));
    const auto otherGone = qScopeGuard([&other] {
        other.reset();
        QSqlDatabase::removeDatabase(QStringLiteral("other-station"));
    });

    for (const bool withRequired : {false, true}) {
        SCOPED_TRACE(withRequired ? "with a required write" : "alone");
        const int round = withRequired ? 2 : 1;
        const int tripsBefore = TestDatabase::onServer() ? roundTripsToServer() : 0;
        const quint64 statementsBefore = core::Database::statementCount();
        std::vector<core::Statement> statements = claimFor(round);
        if (withRequired)
            statements.push_back(broadcast);
        EXPECT_TRUE(core::executeTogether(statements));
        // The two writes, and the required one.
        EXPECT_EQ(core::Database::statementCount() - statementsBefore, withRequired ? 3u : 2u);
        // The block; one more: the count's own read.
        if (other) {
            EXPECT_EQ(roundTripsToServer() - tripsBefore, 2);
        }
        EXPECT_EQ(db.count(QStringLiteral("alunos"), QStringLiteral("Codigo = 1 AND PtosAcesso = ?"), {round}), 1);
        if (other) {
            EXPECT_FALSE(lockedForOthers(*other, 1)) << "the commit frees them";
        }
    }

    // A claim taken already: nothing written, nothing left open or locked.
    std::vector<core::Statement> again = claimFor(1);
    again.push_back(broadcast);
    EXPECT_THROW(core::executeTogether(again), core::ClaimTaken);
    EXPECT_EQ(db.count(QStringLiteral("alunos"), QStringLiteral("Codigo = 1 AND PtosAcesso = 2")), 1);
    EXPECT_EQ(db.count(QStringLiteral("broadcast")), 1);
    EXPECT_FALSE(core::Database::inTransaction());
    if (other) {
        EXPECT_FALSE(lockedForOthers(*other, 1));
    }
}

// A transaction the server gives up for a lock conflict is run again whole, twice at most; any
// other failure is not.
TEST(SharedDatabaseEngines, ATransactionGivenUpForALockConflictIsRunAgainWhole)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's lock conflicts";
    TestDatabase db;
    // The server's own answer to the deadlock victim, for the first inserts the case names.
    TestDatabase::addTrigger(QStringLiteral("conflict_first"), QStringLiteral("BEFORE INSERT ON broadcast"),
                             QStringLiteral("BEGIN SET @conflicts = @conflicts - 1; IF @conflicts >= 0 THEN "
                                            "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = "
                                            "'Deadlock found when trying to get lock'; END IF; END"));
    db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 1}, {QStringLiteral("visitas"), 0}});
    const std::vector<core::Statement> together = {
        {QStringLiteral("UPDATE alunos SET visitas = visitas + 1 WHERE Codigo = 1"), {}},
        {QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES ('A')"), {}}};
    const auto written = [] {
        return core::queryValue(QStringLiteral("SELECT count(*) FROM broadcast")).toInt();
    };
    struct Case
    {
        int conflicts;
        bool goesThrough;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(testing::Message() << c.conflicts << " conflicts");
        core::runQuery(QStringLiteral("DELETE FROM broadcast"));
        core::runQuery(QStringLiteral("SET @conflicts = ?"), {c.conflicts});
        const int visits = core::queryValue(QStringLiteral("SELECT visitas FROM alunos")).toInt();
        try {
            EXPECT_TRUE(core::executeTogether(together));
            EXPECT_TRUE(c.goesThrough);
        } catch (const core::DatabaseError &error) {
            EXPECT_FALSE(c.goesThrough) << error.what();
            EXPECT_TRUE(error.lockConflict());
        }
        EXPECT_EQ(written(), c.goesThrough ? 1 : 0);
        EXPECT_EQ(core::queryValue(QStringLiteral("SELECT visitas FROM alunos")).toInt(),
                  visits + (c.goesThrough ? 1 : 0))
            << "the whole transaction, once";
    }
    const quint64 before = core::Database::statementCount();
    EXPECT_THROW(core::executeTogether({{QStringLiteral("DELETE FROM nao_existe"), {}}}), core::DatabaseError);
    EXPECT_EQ(core::Database::statementCount() - before, 1u);
}

namespace {

int broadcastRows()
{
    return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM broadcast")).toInt();
}

bool failsWithLostConnection(const std::function<void()> &work)
{
    try {
        work();
    } catch (const core::DatabaseError &error) {
        return error.connectionLost();
    }
    return false;
}

// The server ended the station's idle connection (a restart, a cut): the next read opens it
// again and runs as if nothing happened. A write that finds it gone is never sent again: it
// fails, and the probe opens the connection again.
TEST(SharedDatabaseEngines, AReadThatFindsTheConnectionGoneOpensItAgainOnceAWriteNeverRunsTwice)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    TestDatabase db;
    const QString insert = QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)");
    const QVariant firstConnection = core::queryValue(QStringLiteral("SELECT CONNECTION_ID()"));

    TestDatabase::killStationConnection();
    EXPECT_EQ(broadcastRows(), 0);
    EXPECT_FALSE(core::Database::serverLost());
    EXPECT_NE(core::queryValue(QStringLiteral("SELECT CONNECTION_ID()")), firstConnection);

    TestDatabase::killStationConnection();
    EXPECT_TRUE(failsWithLostConnection([&] { core::execute(insert, {QStringLiteral("A")}); }));
    EXPECT_TRUE(core::Database::serverLost());
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    EXPECT_EQ(broadcastRows(), 0);

}

// A commit that reached the server but whose answer never came back is a lost connection, as
// any statement's: the connection is marked lost, and what the commit wrote is in the database.
TEST(SharedDatabaseEngines, ACommitWhoseAnswerIsLostIsALostConnection)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's answer";
    TestDatabase db;
    testing_support::ThreadedTcpRelay relay(TestDatabase::server().port);
    ASSERT_TRUE(relay.listening());
    core::DatabaseServer relayed = TestDatabase::server();
    relayed.port = relay.port();
    core::Database::setAnswerTimeout(1);
    const auto usualWait =
        qScopeGuard([] { core::Database::setAnswerTimeout(core::DatabaseServer::AnswerTimeoutSeconds); });
    ASSERT_TRUE(core::Database::openServer(relayed, db.folder()));

    relay.holdAnswersAfter(QByteArrayLiteral("COMMIT"));
    EXPECT_TRUE(failsWithLostConnection([] {
        core::executeTogether({{QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)"), {QStringLiteral("A")}}});
    }));
    EXPECT_TRUE(core::Database::serverLost());

    relay.resume();
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    EXPECT_EQ(broadcastRows(), 1);
}

// The client's handle under a query, as its driver holds it; null when the connection it ran on is
// closed (or gone).
const void *clientHandle(const QSqlQuery &query)
{
    const QSqlDriver *driver = query.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    return handle.isValid() ? *static_cast<const void *const *>(handle.constData()) : nullptr;
}

// A query still held when its connection is lost meets no connection again: neither the one
// whose login lost its set-up on the way (its client freed, so any use of it reads freed memory)
// nor the one opened in its place. The lost server's answer at the login drops the driver's own
// SET NAMES.
TEST(SharedDatabaseEngines, AQueryHeldWhileItsConnectionIsReplacedTouchesNoClientAgain)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    const testing_support::StationFolder station;
    TestDatabase db;
    testing_support::RelayedServer server;
    ASSERT_TRUE(server.open(db.folder()));
    QSqlQuery held = core::runQuery(QStringLiteral("SELECT 1"));
    ASSERT_NE(clientHandle(held), nullptr);

    TestDatabase::killStationConnection();
    server.relay().cutAt(QByteArrayLiteral("SET NAMES"));
    EXPECT_TRUE(failsWithLostConnection([] { broadcastRows(); }));
    EXPECT_TRUE(core::Database::serverLost());
    EXPECT_EQ(clientHandle(held), nullptr);

    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    EXPECT_EQ(clientHandle(held), nullptr);
    QSqlQuery heldAgain = core::runQuery(QStringLiteral("SELECT 1"));
    TestDatabase::killStationConnection();
    EXPECT_EQ(broadcastRows(), 0);
    EXPECT_FALSE(core::Database::serverLost());
    EXPECT_EQ(clientHandle(heldAgain), nullptr);
    EXPECT_EQ(clientHandle(held), nullptr);
}

// A login whose character set is lost on the way (the server's side of the driver's own SET NAMES
// cut) fails as a lost server's and leaves its connection without a client: the database is chosen
// by a statement after the login, never by the driver, which frees the client when that choice
// fails there and keeps its handle.
TEST(SharedDatabaseEngines, ALoginCutAtItsCharacterSetKeepsNoFreedClient)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's login";
    core::DatabaseServer server = TestDatabase::server();
    testing_support::ThreadedTcpRelay relay(server.port);
    ASSERT_TRUE(relay.listening());
    server.port = relay.port();
    QString refused;
    const std::optional<core::MysqlRoute> route = server.route(&refused, 1, 1);
    ASSERT_TRUE(route) << refused.toStdString();

    const QString name = QStringLiteral("cut-login");
    const auto removed = qScopeGuard([&] { QSqlDatabase::removeDatabase(name); });
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    core::applyRoute(db, *route, server.user, server.password);
    relay.cutAt(QByteArrayLiteral("SET NAMES"));
    const QSqlError failure = core::openOnServer(db, server.database);
    EXPECT_TRUE(failure.isValid()) << "opened through a login that was cut";
    EXPECT_FALSE(db.isOpen());
    const QVariant handle = db.driver()->handle();
    EXPECT_EQ(handle.isValid() ? *static_cast<const void *const *>(handle.constData()) : nullptr, nullptr)
        << "the failed login left the connection holding its freed client";
    db = QSqlDatabase();
}

// A link cut with the server's side kept open leaves the station's old session on the server,
// holding what it had locked (here a transaction left open, as one spanning round trips would).
// Once the station has opened its connection again, that session is ended: nothing stays open
// or locked, and what it had not committed is gone.
TEST(SharedDatabaseEngines, AStationThatReconnectsEndsTheSessionALostLinkLeftOnTheServer)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's sessions";
    const testing_support::StationFolder station;
    TestDatabase db;
    db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 1}, {QStringLiteral("PtosAcesso"), 0}});
    db.insert(QStringLiteral("acesso"), {{QStringLiteral("código"), 1}, {QStringLiteral("Tipo"), QStringLiteral("Aluno")}});
    testing_support::RelayedServer server;
    ASSERT_TRUE(server.open(db.folder()));
    core::runQuery(QStringLiteral("START TRANSACTION"));
    core::execute(QStringLiteral("UPDATE alunos SET PtosAcesso = 1 WHERE Codigo = 1"));

    server.relay().cutAt(QByteArrayLiteral("broadcast"));
    EXPECT_TRUE(failsWithLostConnection([] { broadcastRows(); }));
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));

    // The server rolls the killed session back on its own time.
    EXPECT_TRUE(QTest::qWaitFor([] { return TestDatabase::openTransactions() == 0; }, 5000));
    const QStringList ended = station.errorLog().filter(QStringLiteral("no servidor do banco de dados encerrada"));
    EXPECT_EQ(ended.size(), 1) << station.errorLog().join(QLatin1Char('\n')).toStdString();
    QSqlDatabase other = TestDatabase::openOnServer(QStringLiteral("other-station"));
    const auto otherGone = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("other-station")); });
    EXPECT_FALSE(lockedForOthers(other, 1));
    other.close();
    EXPECT_EQ(db.count(QStringLiteral("alunos"), QStringLiteral("PtosAcesso = 0")), 1);
}

// Over the server's local socket every program on its machine shows the same address,
// "localhost", and after a restart of the server another program may get the id the station's
// session had. The station that opens its connection again ends no session but its own: the
// reception program that got the old id keeps its session and its open transaction, and the log
// says why nothing was ended. Neither the session's log lines nor the lost link's name a port.
TEST(SharedDatabaseEngines, AfterARestartOfTheServerNoOtherLocalProgramsSessionIsEnded)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's sessions";
    using testing_support::MariaDbServer;
    const testing_support::StationFolder station;
    const QString folder = MariaDbServer::localFolder();
    QString error;
    std::optional<MariaDbServer> server = MariaDbServer::start(folder, {}, &error);
    ASSERT_TRUE(server) << error.toStdString();
    QStringList programs;
    const auto stopServer = qScopeGuard([&] {
        core::Database::close();
        for (const QString &program : std::as_const(programs))
            QSqlDatabase::removeDatabase(program);
        MariaDbServer::stop(folder);
        QDir(folder).removeRecursively();
    });
    ASSERT_TRUE(server->run({QStringLiteral("CREATE DATABASE estacao"),
                             QStringLiteral("CREATE TABLE estacao.recepcao (n INT) ENGINE=InnoDB")},
                            &error))
        << error.toStdString();
    core::DatabaseServer local = MariaDbServer::account(server->port, QStringLiteral("estacao"));
    local.host = QStringLiteral("localhost");
    ASSERT_TRUE(core::Database::openServer(local, station.path(), &error)) << error.toStdString();
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = "
                                              "CONNECTION_ID()")),
              QStringLiteral("localhost"));
    const qint64 stationId = core::queryValue(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();

    MariaDbServer::stop(folder);
    ASSERT_TRUE(server->launch(&error)) << error.toStdString();
    // The reception program logs in over the socket until the server gives it the station's old id.
    std::optional<QSqlDatabase> reception;
    for (int login = 0; login < 100 && !reception; ++login) {
        programs.append(QStringLiteral("reception-%1").arg(login));
        QSqlDatabase db = server->admin(programs.last());
        ASSERT_TRUE(db.isOpen());
        QSqlQuery id(db);
        ASSERT_TRUE(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
        ASSERT_LE(id.value(0).toLongLong(), stationId) << "the old id was given to no login";
        if (id.value(0).toLongLong() == stationId)
            reception = db;
    }
    ASSERT_TRUE(reception);
    QSqlQuery insert(*reception);
    ASSERT_TRUE(insert.exec(QStringLiteral("START TRANSACTION")));
    ASSERT_TRUE(insert.exec(QStringLiteral("INSERT INTO estacao.recepcao VALUES (1)")));

    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT 1")), 1) << "the station's connection opened again";

    EXPECT_TRUE(insert.exec(QStringLiteral("COMMIT"))) << insert.lastError().text().toStdString();
    EXPECT_EQ(server->value(QStringLiteral("SELECT count(*) FROM estacao.recepcao")).toInt(), 1);
    const QString log = station.errorLog().join(QLatin1Char('\n'));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Sessão anterior %1 no servidor do banco de dados já encerrada").arg(stationId)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("servidor do banco de dados localhost/estacao restabelecida")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("localhost:"))) << log.toStdString();
}

// A server that greets and then stays silent: the read that finds it so waits for its answer
// once and fails, without a try to open the connection again. From then on the window's thread
// never waits for it: the probe's login is held on the probe's own thread while the window's
// events run, and the shared connection opens again only after a login of the probe succeeded;
// a login that succeeds after its try was given up counts for nothing.
TEST(SharedDatabaseEngines, AServerThatGreetsAndThenStaysSilentIsTriedOnlyOffTheWindowsThread)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    TestDatabase db;
    testing_support::ThreadedTcpRelay relay(TestDatabase::server().port);
    ASSERT_TRUE(relay.listening());
    core::DatabaseServer relayed = TestDatabase::server();
    relayed.port = relay.port();
    core::Database::setAnswerTimeout(1); // a real socket's wait
    const auto usualWait =
        qScopeGuard([] { core::Database::setAnswerTimeout(core::DatabaseServer::AnswerTimeoutSeconds); });
    ASSERT_TRUE(core::Database::openServer(relayed, db.folder()));
    core::ServerProbe &probe = core::Database::serverProbe();

    relay.stallAfterGreetings();
    EXPECT_TRUE(failsWithLostConnection([] { broadcastRows(); }));
    EXPECT_TRUE(core::Database::serverLost());
    const int probed = 2; // the station's, the probe's
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.connections() == probed; }, 5000));
    QTest::qWait(100); // the window's events run while the probe's login is held
    EXPECT_EQ(relay.connections(), probed) << "no login on the window's thread";
    EXPECT_TRUE(core::Database::serverLost());
    EXPECT_TRUE(failsWithLostConnection([] { broadcastRows(); })) << "at once, without a try of its own";
    EXPECT_EQ(relay.connections(), probed);

    probe.tryLimit().stop();
    QMetaObject::invokeMethod(&probe.tryLimit(), "timeout");
    EXPECT_TRUE(probe.pause().isActive());
    relay.resume(); // the held login succeeds after its try was given up
    QTest::qWait(100);
    EXPECT_TRUE(core::Database::serverLost());
    EXPECT_EQ(relay.connections(), probed);

    probe.pause().stop();
    QMetaObject::invokeMethod(&probe.pause(), "timeout");
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    EXPECT_EQ(relay.connections(), probed + 2) << "the probe's login, then the station's";
    EXPECT_EQ(broadcastRows(), 0);
}

// Another connection holds the table under LOCK TABLES ... WRITE: the column probe fails on its
// lock wait, which says nothing of the column; it answers true (the statement that follows fails
// as it would) and is asked again once the lock is gone.
TEST(SharedDatabaseEngines, AColumnProbeThatFailsOnALockDecidesNothingAndIsAskedAgain)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "LOCK TABLES of a server";
    core::Database::setBusyTimeout(1000);
    const auto usualWait = qScopeGuard([] { core::Database::setBusyTimeout(core::Database::DefaultBusyTimeoutMs); });
    TestDatabase db;
    ASSERT_TRUE(db.reopen());
    const QString other = QStringLiteral("other-program");
    {
        const QSqlDatabase otherProgram = db.openOther(other);
        core::runQuery(otherProgram, QStringLiteral("LOCK TABLES FreePassUso WRITE"));
        EXPECT_TRUE(core::Database::hasColumns(QStringLiteral("FreePassUso"), {QStringLiteral("DescrFreePass")}));
        core::runQuery(otherProgram, QStringLiteral("UNLOCK TABLES"));
    }
    QSqlDatabase::removeDatabase(other);
    EXPECT_TRUE(core::Database::hasColumns(QStringLiteral("FreePassUso"), {QStringLiteral("DescrFreePass")}));
    EXPECT_FALSE(core::Database::hasColumns(QStringLiteral("FreePassUso"), {QStringLiteral("NaoExiste")}));
    EXPECT_FALSE(core::Database::hasColumns(QStringLiteral("NaoExiste")));
}

} // namespace
