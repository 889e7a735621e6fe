/*
 * Tests the station's database layer against a `TestDatabase`. It covers the one stored date form,
 * schema and journal settings, and how failed statements are reported and logged. It also covers
 * the statement counter, a failed open that leaves the old database in place, reads and blocked
 * writes while a second connection holds the write lock, and the SQL helpers for case-free
 * matching, Access-style patterns and literal substitution. `DbRow` readers are checked through
 * the error number each refusal throws. Several tests need the database opened by `TestDatabase`
 * and reach it through the free functions `runQuery`, `queryValue` and `forEachRow`.
 */
#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "core/database/HistoryAppend.h"
#include "core/database/SqlDialect.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <gtest/gtest.h>

using namespace core;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// A second client of the same file, as the gym-management application is.
class OtherClient
{
public:
    explicit OtherClient(const QString &path)
    {
        // The connection is registered under the fixed name in `Name`, so two `OtherClient`
        // objects cannot exist at once; the destructor removes it by that same name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherClient() { QSqlDatabase::removeDatabase(Name); }

    void exec(const QString &sql)
    {
        QSqlDatabase db = QSqlDatabase::database(Name);
        QSqlQuery query(db);
        // A fatal assertion inside this helper returns only from `exec`, so the calling test goes
        // on after a failed statement with the failure recorded.
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }

private:
    static inline const QString Name = QStringLiteral("gym-management");
};

int historyRows()
{
    // Counts through the station's own connection, not through `OtherClient`, so it shows what the
    // station sees while the other client holds a transaction.
    return queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt();
}

} // namespace

TEST(Database, StoredDatesReadAndWriteTheirOneForm)
{
    // Only `YYYY-MM-DD`, optionally followed by a time, reads as a date. For example, "2026-03-10
    // 23:59:59" drops its time. Impossible days, other separators, day-first order, plain words,
    // an empty string and a null variant all give an invalid `QDate`.
    const struct
    {
        QVariant stored;
        QDate read;
    } cases[] = {
        {QStringLiteral("2026-03-10"), QDate(2026, 3, 10)},
        {QStringLiteral("2026-03-10 23:59:59"), QDate(2026, 3, 10)},
        {QStringLiteral("2024-02-29"), QDate(2024, 2, 29)},
        {QStringLiteral("2026-02-30"), QDate()},
        {QStringLiteral("2026/03/10"), QDate()},
        {QStringLiteral("10-03-2026"), QDate()},
        {QStringLiteral("ontem"), QDate()},
        {QString(), QDate()},
        {QVariant(), QDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(core::dateFromSql(c.stored), c.read);
    }
    EXPECT_EQ(core::sqlDate(QDate(2026, 3, 1)), QStringLiteral("2026-03-01"));
    // The year is padded to four digits, so year 987 is written as 0987.
    EXPECT_EQ(core::sqlDate(QDate(987, 3, 1)), QStringLiteral("0987-03-01"));
    // An invalid date writes as a null string, not as an empty date text.
    EXPECT_EQ(core::sqlDate(QDate()), QString());
}

TEST(Database, SchemaBuildsAndRowsRoundTrip)
{
    TestDatabase db;
    db.insert(QStringLiteral("HISTÓRICO"),
              {{QStringLiteral("Aluno"), 123}, {QStringLiteral("Data"), QStringLiteral("2026-03-10")}});
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO"), QStringLiteral("Aluno = ?"), {123}), 1);
    EXPECT_THROW(runQuery(QStringLiteral("SELECT * FROM nao_existe")), DatabaseError);
    // A fresh database is expected in WAL mode with synchronous at NORMAL (value 1); the
    // concurrency test below depends on WAL.
    EXPECT_EQ(queryValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(queryValue(QStringLiteral("PRAGMA synchronous")).toInt(), 1); // NORMAL
}

// What the turnstile's screen may show of a failed statement is its number and description;
// the statement itself goes to the error log only.
TEST(Database, AFailedStatementKeepsItsTextOutOfTheErrorAndInTheLog)
{
    StationFolder folder;
    TestDatabase db;
    // Turns a thrown `DatabaseError` into a value the checks can inspect. When nothing is thrown,
    // it returns a "no error" error, so the expectations fail instead of the test ending.
    const auto failure = [](auto statement) -> DatabaseError {
        try {
            statement();
        } catch (const DatabaseError &error) {
            return error;
        }
        return DatabaseError(QStringLiteral("no error"));
    };
    const DatabaseError missingTable =
        failure([] { runQuery(QStringLiteral("SELECT Nome FROM nao_existe WHERE 1 = ?"), {1}); });
    EXPECT_EQ(missingTable.number(), core::ErrorNumber::Database);
    EXPECT_TRUE(missingTable.description().startsWith(QStringLiteral("no such table: nao_existe")))
        << missingTable.description().toStdString();
    // `DbRow::first` on the table with no row throws number 3021 rather than returning an empty
    // row.
    const DatabaseError noRow = failure([] { DbRow::first(QStringLiteral("SELECT * FROM \"configurações\"")); });
    EXPECT_EQ(noRow.number(), 3021);
    EXPECT_EQ(noRow.description(), QStringLiteral("Nenhum registro atual"));

    // Failed statements are logged to `acesso.ini` in the station folder.
    const QByteArray log = folder.readFile(QStringLiteral("acesso.ini"));
    // The log line holds the statement text with its `?` placeholder, followed by the name of the
    // function that ran it.
    EXPECT_TRUE(log.contains(":: SELECT Nome FROM nao_existe WHERE 1 = ? :: runQuery")) << log.toStdString();
    // The logged line starts with the number in parentheses and the description, then the
    // statement.
    EXPECT_TRUE(log.contains("(3021) Nenhum registro atual :: SELECT * FROM \"configura")) << log.toStdString();
}

TEST(Database, CountsEveryStatementRun)
{
    TestDatabase db;
    // The counter is shared across the process, so only the difference is checked, which keeps
    // earlier tests from affecting the result.
    const quint64 before = Database::statementCount();
    runQuery(QStringLiteral("SELECT 1"));
    queryValue(QStringLiteral("SELECT COUNT(*) FROM broadcast"));
    // A statement that fails still counts, giving 3 for these three calls.
    EXPECT_THROW(runQuery(QStringLiteral("SELECT * FROM nao_existe")), DatabaseError);
    EXPECT_EQ(Database::statementCount() - before, 3u);
}

TEST(Database, AFailedOpenKeepsTheDatabaseOpenBefore)
{
    TestDatabase db;
    db.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QStringLiteral("Bem-vindo")}});
    StationFolder station;
    const QString empty = station.makeDir(QStringLiteral("vazio"));
    const QString garbage = station.makeDir(QStringLiteral("lixo"));
    // The 30 bytes are the whole UTF-8 text (ã and é take two bytes each), so 200 copies give a
    // 6000-byte file that is not a database.
    station.writeFile(QStringLiteral("lixo/database.sqlite"),
                      QByteArray("isto não é um banco de dados", 30).repeated(200));

    for (const QString &folder : {empty, garbage}) {
        QString error;
        // Each failed open must fill `error` and leave the previous file open, with its path and
        // its `broadcast` row unchanged.
        EXPECT_FALSE(Database::open(folder, &error)) << folder.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Database::filePath(), db.filePath());
        EXPECT_EQ(db.count(QStringLiteral("broadcast")), 1);
    }

    Database::close();
    EXPECT_FALSE(Database::isOpen());
    // With no database open, a statement throws instead of running.
    EXPECT_THROW(runQuery(QStringLiteral("SELECT 1")), DatabaseError);
    ASSERT_TRUE(Database::open(db.folder()));
    // `folder()` gives the absolute path with a trailing slash.
    EXPECT_EQ(Database::folder(), QDir(db.folder()).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(db.count(QStringLiteral("broadcast")), 1);
}

TEST(Database, AnotherWriterNeverBlocksReadsAndABlockedWriteIsAnError)
{
    // A 50 ms busy timeout makes the blocked append fail quickly; it is set back to the default at
    // the end of the test.
    Database::setBusyTimeout(50);
    TestDatabase db;
    OtherClient gym(db.filePath());
    // The fields follow the column order used below: `usuário`, `Aluno`, `Personal` (empty here),
    // the date-time and `ação`.
    const HistoryRow row{QStringLiteral("SISTEMA"),
                         QStringLiteral("1"),
                         {},
                         QDateTime(QDate(2026, 3, 10), QTime(9, 5)),
                         QStringLiteral("ACESSO DE ALUNO")};

    // `BEGIN IMMEDIATE` takes the write lock at once, so the station's append below must wait for
    // it.
    gym.exec(QStringLiteral("BEGIN IMMEDIATE"));
    gym.exec(QStringLiteral("INSERT INTO \"HISTÓRICO\" (Aluno) VALUES ('9')"));
    // Under WAL the reader sees the last committed state, so the count is 0 without waiting for
    // the lock.
    EXPECT_EQ(historyRows(), 0); // the uncommitted row is not seen, the read does not wait
    // The append waits out the busy timeout, then throws rather than blocking.
    EXPECT_THROW(HistoryAppend::append(row), DatabaseError);
    gym.exec(QStringLiteral("COMMIT"));

    EXPECT_EQ(historyRows(), 1);
    // With the lock released, the same append succeeds, giving one row from each client.
    HistoryAppend::append(row);
    EXPECT_EQ(historyRows(), 2);
    Database::setBusyTimeout(Database::DefaultBusyTimeoutMs);
}

TEST(Database, HistoryRowsKeepTheirTextsAndTheTimeOfDay)
{
    TestDatabase db;
    // `Aluno` is given as "00123" to show that the leading zeros survive as text.
    HistoryAppend::append({QStringLiteral("Usuário"), QStringLiteral("00123"), QStringLiteral("7"),
                           QDateTime(QDate(2026, 3, 10), QTime(9, 5, 0)), QStringLiteral("AÇÃO TESTE")});
    QSqlQuery query =
        runQuery(QStringLiteral("SELECT \"usuário\", Aluno, Personal, Data, Hora, \"ação\" FROM \"HISTÓRICO\""));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("Usuário"));
    EXPECT_EQ(query.value(1).toString(), QStringLiteral("00123"));
    EXPECT_EQ(query.value(2).toString(), QStringLiteral("7"));
    // The date and the time of day go to separate columns: `Data` as 2026-03-10 and `Hora` as
    // 09:05:00.
    EXPECT_EQ(query.value(3).toString(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(query.value(4).toString(), QStringLiteral("09:05:00"));
    EXPECT_EQ(query.value(5).toString(), QStringLiteral("AÇÃO TESTE"));
}

TEST(SqlDialect, TextMatchesWithoutRegardToCaseAccentedLettersToo)
{
    TestDatabase db;
    struct Case
    {
        QString left;
        QString right;
        bool equal;
    };
    const Case cases[] = {
        {QStringLiteral("usuário"), QStringLiteral("USUÁRIO"), true},
        {QStringLiteral("Ação"), QStringLiteral("aÇÃo"), true},
        {QStringLiteral("USUARIO"), QStringLiteral("USUÁRIO"), false}, // accents still count
        {QStringLiteral("ALUNO"), QStringLiteral("ALUNOS"), false},
    };
    for (const Case &c : cases) {
        // The `BR_NOCASE` collation and `upper_br` must agree on every case: case is ignored for
        // accented letters too, but an accent still makes the texts differ.
        EXPECT_EQ(queryValue(QStringLiteral("SELECT ? = ? COLLATE BR_NOCASE"), {c.left, c.right}).toBool(), c.equal)
            << c.left.toStdString() << " / " << c.right.toStdString();
        EXPECT_EQ(queryValue(QStringLiteral("SELECT upper_br(?) = upper_br(?)"), {c.left, c.right}).toBool(), c.equal);
    }
    // `upper_br` passes NULL through as NULL.
    EXPECT_TRUE(queryValue(QStringLiteral("SELECT upper_br(NULL)")).isNull());
}

TEST(SqlDialect, AccessPatternsBecomeSqliteLikePatterns)
{
    TestDatabase db;
    struct Case
    {
        QString text;
        QString pattern;
        bool matches;
    };
    const Case cases[] = {
        {QStringLiteral("Acesso de aluno"), sql::likePattern(QStringLiteral("ACESSO*")), true},
        {QStringLiteral("impressão exercicios acesso"), sql::likePattern(QStringLiteral("*ACESSO")), true},
        {QStringLiteral("FEITO O TREINO B"), sql::likePattern(QStringLiteral("FEITO O TREINO ?")), true},
        {QStringLiteral("aluno barrado"), sql::likePattern(QStringLiteral("ACESSO*")), false},
        {QStringLiteral("50% OFF"), sql::startsWith(QStringLiteral("50%")), true},
        {QStringLiteral("500 OFF"), sql::startsWith(QStringLiteral("50%")), false},
        {QStringLiteral("A_B"), sql::likePattern(QStringLiteral("A_B")), true},
        {QStringLiteral("AXB"), sql::likePattern(QStringLiteral("A_B")), false},
    };
    for (const Case &c : cases) {
        // The text is upper-cased with `upper_br` before matching, so the patterns are written in
        // capitals. `likePattern` turns `*` and `?` into `%` and `_`, and escapes a literal `_` or
        // `%` with a backslash. So "A_B" matches only itself, and `startsWith("50%")` needs the
        // `%` itself.
        EXPECT_EQ(queryValue(QStringLiteral("SELECT upper_br(?) LIKE ? ESCAPE '\\'"), {c.text, c.pattern}).toBool(),
                  c.matches)
            << c.text.toStdString() << " ~ " << c.pattern.toStdString();
    }
    // An invalid date binds as NULL rather than as an empty text.
    EXPECT_TRUE(sql::date(QDate()).isNull());
    EXPECT_EQ(sql::date(QDate(2026, 3, 1)).toString(), QStringLiteral("2026-03-01"));
}

TEST(DbRow, ReadersRefuseNullsAndNonNumbersWithTheirErrorNumbers)
{
    TestDatabase db;
    db.insert(QStringLiteral("configurações"), {{QStringLiteral("timer"), QStringLiteral("2,5")},
                                                {QStringLiteral("tempoextradias"), 2.5},
                                                {QStringLiteral("temporestante"), 3.5},
                                                {QStringLiteral("acessosnãomatriculados"), QStringLiteral("dois")},
                                                {QStringLiteral("livre"), 1}});
    const DbRow row = DbRow::first(QStringLiteral("SELECT * FROM \"configurações\""));
    // Column names are found without regard to case, and the text "2,5" with a decimal comma reads
    // as 2.5.
    EXPECT_DOUBLE_EQ(row.number(QStringLiteral("TIMER")), 2.5);
    // Halves round to even: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(row.wholeNumber(QStringLiteral("tempoextradias")), 2); // halves to even
    EXPECT_EQ(row.wholeNumber(QStringLiteral("temporestante")), 4);
    EXPECT_TRUE(row.flag(QStringLiteral("Livre")));
    EXPECT_TRUE(row.isNull(QStringLiteral("MSGPENDÊNCIA"))); // found without regard to case

    // Returns the thrown error number, or 0 when the read succeeds.
    const auto errorNumber = [&row](auto read) {
        try {
            read(row);
        } catch (const DatabaseError &error) {
            return error.number();
        }
        return 0;
    };
    // The column `msgpendência` was never set, so reading it as text refuses the null with 94. A
    // non-number gives 13, an unknown column 3265 and no row 3021.
    EXPECT_EQ(errorNumber([](const DbRow &r) { r.text(QStringLiteral("msgpendência")); }), 94);
    EXPECT_EQ(errorNumber([](const DbRow &r) { r.wholeNumber(QStringLiteral("acessosnãomatriculados")); }), 13);
    EXPECT_EQ(errorNumber([](const DbRow &r) { r.value(QStringLiteral("nao_existe")); }), 3265);
    runQuery(QStringLiteral("DELETE FROM \"configurações\""));
    EXPECT_EQ(errorNumber([](const DbRow &) { DbRow::first(QStringLiteral("SELECT * FROM \"configurações\"")); }),
              3021);
}

// More statements than the connection keeps: the ones not in use make room and are prepared
// again when they come back, also while others are reading their rows.
TEST(Database, StatementsBeyondThoseKeptStillRun)
{
    TestDatabase db;
    const auto numbered = [](int n) { return QStringLiteral("SELECT %1 + ?").arg(n); };
    int sum = 0;
    // The 300 inner statements run while the outer query is still reading its rows. The callback
    // returns `true` so that both rows are visited, which the sum depends on.
    forEachRow(QStringLiteral("SELECT 1 UNION ALL SELECT 2"), {}, [&](const QSqlQuery &row) {
        for (int n = 0; n < 300; ++n)
            sum += queryValue(numbered(n), {row.value(0)}).toInt();
        return true;
    });
    // Each row value v adds the sum of n + v for n from 0 to 299. That is 44850 + 300v, and for v
    // = 1 and 2 the total is 89700 + 900 = 90600.
    EXPECT_EQ(sum, 2 * (299 * 300 / 2) + 300 * 3);
    // Statement 0 was pushed out by later ones, and it must run correctly when prepared again.
    EXPECT_EQ(queryValue(numbered(0), {7}).toInt(), 7);
}

// A server reads each value written into a statement as the value itself; "?" inside quotes or
// names is no place for one.
TEST(SqlDialect, ValuesWrittenIntoAServerStatement)
{
    struct Case
    {
        QString statement;
        QVariantList values;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {QStringLiteral("SELECT ? FROM t WHERE a = '?' AND \"b?\" = ? AND `c?` = ?"),
         {1, QStringLiteral("x"), QVariant()},
         QStringLiteral("SELECT 1 FROM t WHERE a = '?' AND \"b?\" = 'x' AND `c?` = NULL")},
        {QStringLiteral("SELECT ?, ?"),
         {QStringLiteral("it's"), QStringLiteral("a\\b")},
         QStringLiteral("SELECT 'it''s', 'a\\b'")},
        {QStringLiteral("SELECT 'it''s?', ?"), {2}, QStringLiteral("SELECT 'it''s?', 2")},
        {QStringLiteral("SELECT ?, ?, ?"), {true, qint64(-5), 0.25}, QStringLiteral("SELECT 1, -5, 0.25")},
        {QStringLiteral("SELECT ?, ?"), {qQNaN(), QByteArray("\x01\xff", 2)}, QStringLiteral("SELECT NULL, X'01ff'")},
        {QStringLiteral("SELECT ?, ?"),
         {QDate(2026, 3, 10), QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7))},
         QStringLiteral("SELECT '2026-03-10', '2026-03-10 09:05:07'")},
        {QStringLiteral("SELECT ?"), {}, std::nullopt},
        {QStringLiteral("SELECT 1"), {1}, std::nullopt},
    };
    // A `?` is replaced only outside single quotes, double-quoted names and backtick names. Quotes
    // in text are doubled, backslashes stay as they are, bools become 1, NaN becomes NULL, bytes
    // become `X'..'` hex, and dates use ISO form with a space before the time. A count of values
    // that differs from the number of placeholders gives `nullopt`.
    for (const Case &c : cases)
        EXPECT_EQ(sql::withLiterals(c.statement, c.values), c.text) << c.statement.toStdString();
}
