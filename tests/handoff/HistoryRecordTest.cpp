#include "handoff/HistoryRecord.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/DatabaseServer.h"
#include "core/database/JournalledWrites.h"
#include "core/database/ServerProbe.h"
#include "core/files/DiskSync.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "support/FileGone.h"
#include "support/FileSizeLimit.h"
#include "support/RelayedServer.h"
#include "support/SlowDisk.h"
#include "support/StationFolder.h"
#include "support/TcpRelay.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using handoff::HistoryJournal;
using handoff::HistoryOutcome;
using handoff::HistoryRecord;
using testing_support::SlowDisk;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

struct HistoryRow
{
    QString usuario, aluno, personal, data, hora, acao;
};

QList<HistoryRow> historyRows()
{
    QList<HistoryRow> rows;
    QSqlQuery query = core::runQuery(
        QStringLiteral("SELECT \"usuário\", Aluno, Personal, Data, Hora, \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid"));
    while (query.next()) {
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString(), query.value(5).toString()});
    }
    return rows;
}

// The server ends the station's connection just before the row's write goes out, as a restart
// or a cut would: the write finds the connection gone (a read before it would open it again).
class KilledBeforeTheRowsWrite
{
public:
    KilledBeforeTheRowsWrite()
    {
        core::Database::setStatementListener([this](const QString &sql, const QVariantList &) {
            if (m_killed || !sql.startsWith(QStringLiteral("INSERT INTO \"HISTÓRICO\"")))
                return;
            m_killed = true;
            TestDatabase::killStationConnection();
        });
    }
    ~KilledBeforeTheRowsWrite() { core::Database::setStatementListener({}); }
    KilledBeforeTheRowsWrite(const KilledBeforeTheRowsWrite &) = delete;
    KilledBeforeTheRowsWrite &operator=(const KilledBeforeTheRowsWrite &) = delete;

private:
    bool m_killed = false;
};

// The history's own error-log lines; a failed statement also logs its text under "runQuery".
QStringList errorLog(const StationFolder &folder)
{
    core::flushErrorLog();
    const core::IniFile ini(folder.iniPath());
    QStringList lines;
    for (const QString &key : ini.keys(core::ErrorLogSection)) {
        if (!ini.value(core::ErrorLogSection, key).value_or(QString()).endsWith(QStringLiteral(":: runQuery")))
            lines << key;
    }
    return lines;
}

const QString ControlIdOn = QStringLiteral("IP da catraca Control ID=192.168.0.50");
const QString OnlineOn = QStringLiteral("Utilizar biometria on line griaule (SIM/NÃO)=SIM");

} // namespace

TEST(HistoryRecord, WritesOneRowWithTheActionUpperCasedAndCut)
{
    StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 0)));
    TestDatabase db;
    HistoryRecord history;

    EXPECT_EQ(history.GravaHistorico(QStringLiteral("Ação de acesso"), QStringLiteral("123"), QStringLiteral("7"),
                                     QStringLiteral("Recepção")),
              HistoryOutcome::Written);
    const QString longAction = QStringLiteral("é") + QString(299, QLatin1Char('x'));
    core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0)));
    history.GravaHistorico(longAction, {}, {}, {});

    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].usuario, QStringLiteral("Recepção"));
    EXPECT_EQ(rows[0].aluno, QStringLiteral("123"));
    EXPECT_EQ(rows[0].personal, QStringLiteral("7"));
    EXPECT_EQ(rows[0].data, QStringLiteral("2026-03-10"));
    EXPECT_EQ(rows[0].hora, QStringLiteral("09:05:00"));
    EXPECT_EQ(rows[0].acao, QStringLiteral("AÇÃO DE ACESSO"));
    EXPECT_EQ(rows[1].hora, QStringLiteral("14:30:00"));
    EXPECT_EQ(rows[1].acao, QStringLiteral("É") + QString(254, QLatin1Char('X')));
}

struct SuppressionCase
{
    const char *name;
    QStringList ini;
    QList<QPair<QString, QString>> calls; // member, action
    int rowsWritten;
};

class HistorySuppression : public testing::TestWithParam<SuppressionCase>
{
};

TEST_P(HistorySuppression, SkipsOnlyAnImmediateRepeatOfANumericMember)
{
    const SuppressionCase &c = GetParam();
    StationFolder folder;
    folder.writeIni(QStringList{QStringLiteral("[Geral]")} + c.ini);
    TestDatabase db;
    HistoryRecord history;

    for (const auto &[member, action] : c.calls)
        history.GravaHistorico(action, member, {}, {});

    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), c.rowsWritten);
}

const QString Acesso = QStringLiteral("Acesso de aluno");
const QString AcessoLower = QStringLiteral("acesso de aluno");

INSTANTIATE_TEST_SUITE_P(
    Cases, HistorySuppression,
    testing::Values(
        SuppressionCase{"SameWordsAnyCase", {ControlIdOn, OnlineOn}, {{"123", Acesso}, {"123", AcessoLower}}, 1},
        SuppressionCase{"AnotherMemberBreaksTheRun",
                        {ControlIdOn, OnlineOn},
                        {{"123", Acesso}, {"124", Acesso}, {"123", Acesso}},
                        3},
        SuppressionCase{"AnotherActionBreaksTheRun",
                        {ControlIdOn, OnlineOn},
                        {{"123", Acesso}, {"123", "Negado"}, {"123", Acesso}},
                        3},
        SuppressionCase{"WithoutControlId", {OnlineOn}, {{"123", Acesso}, {"123", Acesso}}, 2},
        SuppressionCase{"WithoutOnlineBiometrics", {ControlIdOn}, {{"123", Acesso}, {"123", Acesso}}, 2},
        SuppressionCase{
            "EmptyMemberNeverSuppressed", {ControlIdOn, OnlineOn}, {{"", Acesso}, {"", Acesso}, {"", Acesso}}, 3},
        SuppressionCase{
            "NonNumericMemberNeverSuppressed", {ControlIdOn, OnlineOn}, {{"A12", Acesso}, {"A12", Acesso}}, 2},
        SuppressionCase{"BlanksCount", {ControlIdOn, OnlineOn}, {{"123", Acesso}, {" 123", Acesso}}, 2}),
    [](const testing::TestParamInfo<SuppressionCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(HistoryRecord, SwitchesKeepTheRememberedRow)
{
    StationFolder folder;
    TestDatabase db;
    HistoryRecord history;

    // Suppression off: the row is written and remembered all the same.
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Written);
    folder.writeIni({QStringLiteral("[Geral]"), ControlIdOn, OnlineOn});
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Repeat);

    // History off: no row, and the remembered row stays as it was.
    folder.writeIni(
        {QStringLiteral("[Geral]"), ControlIdOn, OnlineOn, QStringLiteral("Desativar reg histórico (SIM/NÃO)=SIM")});
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("Outra"), QStringLiteral("124"), {}, {}), HistoryOutcome::Disabled);
    folder.writeIni({QStringLiteral("[Geral]"), ControlIdOn, OnlineOn});
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Repeat);

    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);
}

TEST(HistoryRecord, ARefusedRowIsLoggedRememberedAndWrittenLater)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), ControlIdOn, OnlineOn});
    TestDatabase db;
    HistoryRecord history;

    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("122"), {}, {}), HistoryOutcome::Written);
    core::Database::close();
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Pending);
    EXPECT_EQ(errorLog(folder).size(), 1);
    // The row is not lost, so its repeat is one.
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Repeat);

    ASSERT_TRUE(db.reopen());
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 2);
}

// The server ends the connection (a restart, a network cut) as the row goes out: the row waits in
// the journal; the connection opens again by itself as soon as the server answers, and the
// next write puts both in, once each and in order.
TEST(HistoryRecord, ARowCutOffByALostServerGoesInOnceWhenTheConnectionOpensAgain)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    StationFolder folder;
    TestDatabase db;
    HistoryRecord history;
    const QVariant firstConnection = core::queryValue(QStringLiteral("SELECT CONNECTION_ID()"));

    {
        const KilledBeforeTheRowsWrite killed;
        EXPECT_EQ(history.GravaHistorico(QStringLiteral("primeira"), QStringLiteral("1"), {}, {}),
                  HistoryOutcome::Pending);
    }
    EXPECT_TRUE(QFile::exists(db.folder() + HistoryJournal::fileName()));
    EXPECT_TRUE(core::Database::isOpen()) << "still the station's database, to be opened again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core::Database::serverLost(); }, 5000));

    core::Clock::advance(1);
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("segunda"), QStringLiteral("2"), {}, {}), HistoryOutcome::Written);
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);
    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].acao + rows[0].hora, QStringLiteral("PRIMEIRA10:00:00"));
    EXPECT_EQ(rows[1].acao + rows[1].hora, QStringLiteral("SEGUNDA10:00:01"));
    EXPECT_TRUE(testing_support::holdsNothing(db.folder() + HistoryJournal::fileName()));
    EXPECT_NE(core::queryValue(QStringLiteral("SELECT CONNECTION_ID()")), firstConnection);
}

// The server goes away behind a relay and comes back: every write meanwhile waits in the journal
// at once, without a try of its own; the probe tries the server after its pause, the
// connection opens again, and the rows that waited go in once each and in order.
TEST(HistoryRecord, RowsWaitAtOnceForALostServerAndGoInOnceInOrderWhenItAnswers)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    StationFolder folder;
    TestDatabase db;
    testing_support::ThreadedTcpRelay relay(TestDatabase::server().port);
    ASSERT_TRUE(relay.listening());
    core::DatabaseServer relayed = TestDatabase::server();
    relayed.port = relay.port();
    ASSERT_TRUE(core::Database::openServer(relayed, db.folder()));
    HistoryRecord history;
    const QDateTime start = core::Clock::now();
    const auto write = [&](const QString &acao, int second) {
        core::Clock::setFixed(start.addSecs(second));
        return history.GravaHistorico(acao, QStringLiteral("1"), {}, {});
    };
    QTimer &pause = core::Database::serverProbe().pause();

    EXPECT_EQ(write(QStringLiteral("um"), 0), HistoryOutcome::Written);
    relay.goAway();
    EXPECT_EQ(write(QStringLiteral("dois"), 1), HistoryOutcome::Pending); // finds the connection lost
    ASSERT_TRUE(QTest::qWaitFor([&] { return pause.isActive(); }, 5000)); // the probe was refused
    ASSERT_TRUE(relay.comeBack());
    const int connections = relay.connections();
    for (int second = 2; second < 5; ++second)
        EXPECT_EQ(write(QStringLiteral("espera %1").arg(second), second), HistoryOutcome::Pending) << second;
    EXPECT_EQ(relay.connections(), connections) << "no try of the writes' own";

    pause.stop();
    QMetaObject::invokeMethod(&pause, "timeout");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core::Database::serverLost(); }, 5000));
    EXPECT_EQ(relay.connections(), connections + 2) << "the probe's and the station's";
    EXPECT_EQ(write(QStringLiteral("volta"), 5), HistoryOutcome::Written);
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);
    QStringList written;
    for (const HistoryRow &row : historyRows())
        written << row.acao + QLatin1Char(' ') + row.hora;
    EXPECT_EQ(written, (QStringList{QStringLiteral("UM 10:00:00"), QStringLiteral("DOIS 10:00:01"),
                                    QStringLiteral("ESPERA 2 10:00:02"), QStringLiteral("ESPERA 3 10:00:03"),
                                    QStringLiteral("ESPERA 4 10:00:04"), QStringLiteral("VOLTA 10:00:05")}));
    EXPECT_TRUE(testing_support::holdsNothing(db.folder() + HistoryJournal::fileName()));
}

// A reconnect whose read of the server's own name is lost keeps the name the station knew: the
// rows kept meanwhile stay in the one journal of the database, and every row goes in while the
// station runs, without a restart.
TEST(HistoryRecord, AReconnectThatLosesTheServersNameKeepsTheRowsInTheOneJournal)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    StationFolder folder;
    TestDatabase db;
    testing_support::RelayedServer relayed;
    ASSERT_TRUE(relayed.open(db.folder()));
    const QString identity = core::Database::identity();
    ASSERT_NE(identity, core::Database::place()) << "the server names itself";
    HistoryRecord history;
    const QDateTime start = core::Clock::now();
    const auto write = [&](const QString &acao, int second) {
        core::Clock::setFixed(start.addSecs(second));
        return history.GravaHistorico(acao, QStringLiteral("1"), {}, {});
    };
    QTimer &pause = core::Database::serverProbe().pause();
    const auto reconnect = [&] {
        pause.stop();
        QMetaObject::invokeMethod(&pause, "timeout");
        return QTest::qWaitFor([&] { return !core::Database::serverLost(); }, 5000);
    };

    EXPECT_EQ(write(QStringLiteral("um"), 0), HistoryOutcome::Written);
    relayed.relay().goAway();
    EXPECT_EQ(write(QStringLiteral("dois"), 1), HistoryOutcome::Pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pause.isActive(); }, 5000));
    ASSERT_TRUE(relayed.relay().comeBack());
    relayed.relay().cutAt("@@hostname"); // the reconnect's read of the name goes nowhere
    ASSERT_TRUE(reconnect());
    EXPECT_EQ(core::Database::identity(), identity);
    write(QStringLiteral("tres"), 2);
    relayed.relay().resume();
    if (core::Database::serverLost()) {
        ASSERT_TRUE(reconnect());
    }
    EXPECT_EQ(write(QStringLiteral("quatro"), 3), HistoryOutcome::Written);
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);

    QStringList written;
    for (const HistoryRow &row : historyRows())
        written << row.acao;
    EXPECT_EQ(written, (QStringList{QStringLiteral("UM"), QStringLiteral("DOIS"), QStringLiteral("TRES"),
                                    QStringLiteral("QUATRO")}));
    EXPECT_TRUE(testing_support::holdsNothing(db.folder() + HistoryJournal::fileName()));
    const QStringList journals = QDir(db.folder()).entryList({QStringLiteral("historico-pendente-*")});
    EXPECT_TRUE(journals.isEmpty() || journals == QStringList{HistoryJournal::fileName()}) << "one journal";
    EXPECT_EQ(core::Database::identity(), identity);
}

// Rows kept while the server was known lost never left: the next run writes each of them, even
// one alike in every value to a row already there (one member thrice in a second). The row whose
// write met the loss may have gone in, and is written only where it is missing.
TEST(HistoryRecord, RowsKeptWhileTheServerWasLostAreAllWrittenByTheNextRun)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    StationFolder folder;
    TestDatabase db;
    testing_support::RelayedServer relayed;
    ASSERT_TRUE(relayed.open(db.folder()));
    {
        HistoryRecord killed;
        EXPECT_EQ(killed.GravaHistorico(Acesso, QStringLiteral("1"), {}, {}), HistoryOutcome::Written);
        relayed.relay().goAway();
        EXPECT_EQ(killed.GravaHistorico(QStringLiteral("barrado"), QStringLiteral("1"), {}, {}),
                  HistoryOutcome::Pending);
        ASSERT_TRUE(core::Database::serverLost());
        for (int time = 0; time < 2; ++time)
            EXPECT_EQ(killed.GravaHistorico(Acesso, QStringLiteral("1"), {}, {}), HistoryOutcome::Pending);
    }
    ASSERT_TRUE(db.reopen());
    HistoryRecord nextRun;
    EXPECT_EQ(nextRun.flush(), HistoryOutcome::Written);
    QStringList written;
    for (const HistoryRow &row : historyRows())
        written << row.acao;
    const QString acesso = Acesso.toUpper();
    EXPECT_EQ(written, (QStringList{acesso, QStringLiteral("BARRADO"), acesso, acesso}));
}

// A server's second database on the same data folder: a row the main database could not take
// waits for the main database, not for whichever database is open next.
TEST(HistoryRecord, ARowWaitingForTheMainServerDatabaseIsNotWrittenToTheSecond)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's two databases";
    StationFolder folder;
    TestDatabase db;
    const QString second = TestDatabase::server().database + QStringLiteral("_second");
    ASSERT_TRUE(TestDatabase::createOnServer(second));
    HistoryRecord history;

    {
        const KilledBeforeTheRowsWrite killed;
        EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("1"), {}, {}), HistoryOutcome::Pending);
    }
    ASSERT_TRUE(core::Database::openServer(TestDatabase::server(second), db.folder()));
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 0);

    ASSERT_TRUE(db.reopen());
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);
}

// Another program holds the database's write lock longer than the station waits for it.
class LockedDatabase : public ::testing::Test
{
protected:
    LockedDatabase()
    {
        core::Database::setBusyTimeout(ShortWaitMs);
        EXPECT_TRUE(db.reopen());
        EXPECT_TRUE(db.openOther(OtherProgram).isOpen());
    }
    ~LockedDatabase() override
    {
        QSqlDatabase::database(OtherProgram).close();
        QSqlDatabase::removeDatabase(OtherProgram);
        core::Database::setBusyTimeout(core::Database::DefaultBusyTimeoutMs);
    }
    static void otherProgram(const QStringList &statements)
    {
        QSqlQuery query(QSqlDatabase::database(OtherProgram));
        for (const QString &statement : statements)
            ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
    }
    bool journalExists() const { return QFile::exists(db.folder() + HistoryJournal::fileName()); }
    bool journalGone() const { return testing_support::holdsNothing(db.folder() + HistoryJournal::fileName()); }

    static constexpr int ShortWaitMs = 50;
    static inline const QString OtherProgram = QStringLiteral("gym-management");
    StationFolder folder;
    TestDatabase db;
    HistoryRecord history;
};

TEST_F(LockedDatabase, RowsWaitInTheJournalAndGoInInOrderAtTheNextWrite)
{
    otherProgram(TestDatabase::holdWriteLock());
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("primeira"), QStringLiteral("1"), {}, {}), HistoryOutcome::Pending);
    core::Clock::advance(5);
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("segunda"), QStringLiteral("2"), {}, {}), HistoryOutcome::Pending);
    EXPECT_TRUE(journalExists());
    EXPECT_EQ(errorLog(folder).size(), 1) << "one line for the whole lock";
    otherProgram({TestDatabase::releaseWriteLock()});

    core::Clock::advance(5);
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("terceira"), QStringLiteral("3"), {}, {}), HistoryOutcome::Written);
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);

    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].acao + rows[0].hora, QStringLiteral("PRIMEIRA10:00:00"));
    EXPECT_EQ(rows[1].acao + rows[1].hora, QStringLiteral("SEGUNDA10:00:05"));
    EXPECT_EQ(rows[2].acao + rows[2].hora, QStringLiteral("TERCEIRA10:00:10"));
    EXPECT_TRUE(journalGone());
}

TEST_F(LockedDatabase, TheRetryWaitsBrieflyAndGoesInOnceTheLockIsGone)
{
    otherProgram(TestDatabase::holdWriteLock());
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("sem pressa"), {}, {}, {}), HistoryOutcome::Pending);
    // The station's usual wait is long; the retry must not block the window that long.
    core::Database::setBusyTimeout(core::Database::DefaultBusyTimeoutMs);
    ASSERT_TRUE(db.reopen());

    QElapsedTimer retry;
    retry.start();
    EXPECT_EQ(history.flush(HistoryRecord::Wait::Brief), HistoryOutcome::Pending);
    EXPECT_LT(retry.elapsed(), core::Database::DefaultBusyTimeoutMs / 2);
    // On a server the usual wait stays below the wait for the server's answer.
    EXPECT_EQ(core::queryValue(TestDatabase::onServer() ? QStringLiteral("SELECT @@lock_wait_timeout * 1000")
                                                        : QStringLiteral("PRAGMA busy_timeout"))
                  .toInt(),
              TestDatabase::onServer() ? core::DatabaseServer::StatementTimeoutSeconds * 1000
                                       : core::Database::DefaultBusyTimeoutMs);

    otherProgram({TestDatabase::releaseWriteLock()});
    EXPECT_EQ(history.flush(HistoryRecord::Wait::Brief), HistoryOutcome::Written);
    EXPECT_EQ(history.flush(HistoryRecord::Wait::Brief), HistoryOutcome::Written);
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);
    EXPECT_TRUE(journalGone());
}

// A decision waits for a held database once: after one write waited its bound out, its rows go
// to the journal untried and its other statements wait briefly, until the decision ends.
TEST_F(LockedDatabase, AfterOneWaitOfAPieceOfWorkItsRowsWaitUntriedAndNothingWaitsLong)
{
    const auto lockWait = [] {
        return core::queryValue(TestDatabase::onServer() ? QStringLiteral("SELECT @@lock_wait_timeout * 1000")
                                                         : QStringLiteral("PRAGMA busy_timeout"))
            .toInt();
    };
    core::Database::setBusyTimeout(1000);
    ASSERT_TRUE(db.reopen());
    const int usual = lockWait();
    otherProgram(TestDatabase::holdWriteLock());
    {
        const core::OneLockWait decision;
        EXPECT_EQ(history.GravaHistorico(QStringLiteral("antes"), QStringLiteral("1"), {}, {}), HistoryOutcome::Pending)
            << "the first write waits its bound";
        EXPECT_TRUE(core::OneLockWait::spent());
        const quint64 statements = core::Database::statementCount();
        EXPECT_EQ(history.GravaHistorico(QStringLiteral("depois"), QStringLiteral("2"), {}, {}),
                  HistoryOutcome::Pending);
        EXPECT_EQ(core::Database::statementCount(), statements) << "the row went to the journal untried";
        EXPECT_EQ(lockWait(), TestDatabase::onServer() ? 1000 : core::OneLockWait::AfterWaitMs);
    }
    EXPECT_FALSE(core::OneLockWait::spent());
    EXPECT_EQ(lockWait(), usual);
    otherProgram({TestDatabase::releaseWriteLock()});
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 2);
    EXPECT_TRUE(journalGone());
}

// A brief try the database refuses spends nothing of the wait.
TEST_F(LockedDatabase, ABriefRetryRefusedIsNoWaitOfTheWork)
{
    otherProgram(TestDatabase::holdWriteLock());
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("antes"), {}, {}, {}), HistoryOutcome::Pending);
    const core::OneLockWait decision;
    EXPECT_EQ(history.flush(HistoryRecord::Wait::Brief), HistoryOutcome::Pending);
    EXPECT_FALSE(core::OneLockWait::spent());
}

// The journal's appends the full disk (here a file-size limit at the journal's size) refused wait
// in memory; once space is back, the retry appends them with no row after them, or the close
// tries them once more; a close while the disk is still full says what stays only in memory. The
// rows the journal holds are written by the next run once the database takes them.
TEST_F(LockedDatabase, RowsTheFullDiskRefusedAreAppendedByTheRetryOrTheClose)
{
    enum class Then { Retry, Close, CloseOnAFullDisk };
    const struct
    {
        const char *name;
        Then then;
        int inFile;
    } cases[] = {{"the retry", Then::Retry, 3},
                 {"the close", Then::Close, 3},
                 {"a close on a full disk", Then::CloseOnAFullDisk, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        const QString path = db.folder() + HistoryJournal::fileName();
        const qsizetype logged = folder.errorLog().size();
        {
            HistoryRecord station;
            otherProgram(TestDatabase::holdWriteLock());
            EXPECT_EQ(station.GravaHistorico(QStringLiteral("barrado"), QStringLiteral("Diego"), {}, {}),
                      HistoryOutcome::Pending);
            {
                const testing_support::FileSizeLimit fullDisk(QFileInfo(path).size());
                for (const QString &member : {QStringLiteral("Carla"), QStringLiteral("Diego")}) {
                    core::Clock::advance(1); // Diego's second row is a row of its own
                    EXPECT_EQ(station.GravaHistorico(QStringLiteral("barrado"), member, {}, {}),
                              HistoryOutcome::Pending);
                }
                EXPECT_EQ(station.rowsOnlyInMemory(), 2);
                EXPECT_EQ(station.flush(HistoryRecord::Wait::Brief), HistoryOutcome::Pending);
                EXPECT_EQ(station.rowsOnlyInMemory(), 2) << "still refused while the disk is full";
                if (c.then == Then::CloseOnAFullDisk)
                    station.close();
            }
            if (c.then == Then::Retry) {
                EXPECT_EQ(station.flush(HistoryRecord::Wait::Brief), HistoryOutcome::Pending);
            } else if (c.then == Then::Close) {
                station.close();
            }
            EXPECT_EQ(station.rowsOnlyInMemory(), c.then == Then::CloseOnAFullDisk ? 2 : 0);
            QFile journal(path);
            EXPECT_TRUE(journal.open(QIODevice::ReadOnly));
            EXPECT_EQ(journal.readAll().count('\n'), c.inFile);
            otherProgram({TestDatabase::releaseWriteLock()});
        } // the run ends here, killed or closed

        const QStringList log = folder.errorLog().mid(logged);
        const QStringList kept = log.filter(QStringLiteral("Ao fechar:"));
        if (c.then == Then::Retry) {
            EXPECT_EQ(kept, QStringList());
            EXPECT_EQ(log.filter(QStringLiteral("2 linha(s) que o disco recusou gravada(s) agora")).size(), 1)
                << log.join(u'\n').toStdString();
        } else {
            ASSERT_GE(kept.size(), 1) << log.join(u'\n').toStdString();
            EXPECT_TRUE(kept[0].contains(
                QStringLiteral("Ao fechar: %1 registro(s) do histórico no arquivo %2").arg(c.inFile).arg(path)))
                << kept[0].toStdString();
            EXPECT_EQ(
                kept.filter(QStringLiteral("Ao fechar: 2 registro(s) do histórico só na memória, perdido(s)")).size(),
                c.then == Then::CloseOnAFullDisk ? 1 : 0);
        }

        core::DiskSync sync;
        HistoryJournal nextRun(db.folder(), sync);
        nextRun.writeDue();
        QString members;
        for (const HistoryRow &row : historyRows())
            members += row.aluno + QLatin1Char(' ');
        EXPECT_EQ(members,
                  c.then == Then::CloseOnAFullDisk ? QStringLiteral("Diego ") : QStringLiteral("Diego Carla Diego "));
    }
}

TEST(HistoryRecord, AReleaseRowKeepsTheMomentOfTheReleaseAcrossMidnight)
{
    const QDateTime released(QDate(2026, 3, 10), QTime(23, 59, 58));
    StationFolder folder(released);
    TestDatabase db;
    HistoryRecord history;

    const qint64 key = history.keep(Acesso, QStringLiteral("123"), {}, {}, released);
    ASSERT_NE(key, 0);
    // While the member window is open the row waits; other rows go in meanwhile.
    core::Clock::advance(7);
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("Acesso LIVRE"), {}, {}, {}), HistoryOutcome::Written);
    EXPECT_EQ(history.flush(), HistoryOutcome::Written);
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);

    EXPECT_EQ(history.writeKept(key), HistoryOutcome::Written);
    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].acao, QStringLiteral("ACESSO DE ALUNO"));
    EXPECT_EQ(rows[1].data, QStringLiteral("2026-03-10"));
    EXPECT_EQ(rows[1].hora, QStringLiteral("23:59:58"));
}

// The row of a release that opened no turnstile is dropped: neither this run nor the next one
// writes it.
TEST(HistoryRecord, ADroppedReleaseRowIsNeverWritten)
{
    StationFolder folder;
    TestDatabase db;
    {
        // A run killed while a second member's window was open.
        HistoryRecord history;
        history.dropKept(history.keep(Acesso, QStringLiteral("123"), {}, {}, core::Clock::now()));
        history.keep(Acesso, QStringLiteral("124"), {}, {}, core::Clock::now());
    }
    EXPECT_EQ(HistoryRecord().flush(), HistoryOutcome::Written);
    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].aluno, QStringLiteral("124"));
}

// A journal whose rows are all dropped or written is emptied in place while its journal lives (a
// removal under way would hold the next row's append on the window's thread) and goes at its end;
// the same when the next run reads one an earlier run left. One with a row still pending stays.
TEST(HistoryJournal, AJournalWithNothingPendingIsRemoved)
{
    StationFolder folder;
    TestDatabase db;
    const QDateTime now = core::Clock::now();
    const QString path = db.folder() + HistoryJournal::fileName();
    core::DiskSync sync;
    {
        HistoryJournal journal(db.folder(), sync);
        const qint64 first = journal.add({{}, QStringLiteral("7"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, true);
        const qint64 second = journal.add({{}, QStringLiteral("8"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, true);
        journal.drop(first);
        EXPECT_TRUE(QFile::exists(path)) << "a row is still held";
        journal.drop(second);
        // The disk's thread, idle, would have removed it at once.
        EXPECT_FALSE(QTest::qWaitFor([&path] { return !QFile::exists(path); }, 200)) << "removed while it lives";
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }
    EXPECT_TRUE(testing_support::goneSoon(path));
    QFile left(path);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(R"({"id":1,"usuario":null,"aluno":"7","personal":null,"data":"2026-03-10","hora":"10:00:00",)"
               R"("acao":"ACESSO DE ALUNO"})"
               "\n"
               R"({"done":1})"
               "\n");
    left.close();

    {
        HistoryJournal nextRun(db.folder(), sync);
        EXPECT_FALSE(nextRun.hasDue());
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }
    EXPECT_TRUE(testing_support::goneSoon(path));
    EXPECT_TRUE(historyRows().isEmpty());
}

// The station folder's disk fills in the middle of a row's record: once space is back, that row
// and the next one are both read back by the next run, and written once.
TEST(HistoryJournal, ARowTheFullDiskCutAndTheNextOneAreBothReadBack)
{
    StationFolder folder;
    TestDatabase db;
    const QDateTime now = core::Clock::now();
    const QString path = db.folder() + HistoryJournal::fileName();
    core::DiskSync sync;
    {
        HistoryJournal journal(db.folder(), sync);
        journal.add({{}, QStringLiteral("7"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, false);
        {
            const testing_support::FileSizeLimit fullDisk(QFileInfo(path).size() + 40);
            journal.add({{}, QStringLiteral("8"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, false);
        }
        journal.add({{}, QStringLiteral("9"), {}, now, QStringLiteral("ALUNO BARRADO")}, false);
    }
    HistoryJournal nextRun(db.folder(), sync);
    nextRun.writeDue();
    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].aluno + rows[1].aluno + rows[2].aluno, QStringLiteral("789"));
    EXPECT_TRUE(folder.errorLog().filter(QStringLiteral("ilegível")).isEmpty());
}

// The rows belong to the database as the server names itself: another spelling of its address
// (here a relay's port) finds them; a file named by the address as written, as files were named
// before, is taken over under the same address.
TEST(HistoryJournal, RowsAreFoundByTheDatabaseWhateverItsAddress)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's address";
    StationFolder folder;
    TestDatabase db;
    testing_support::RelayedServer relayed;
    const QDateTime now = core::Clock::now();
    core::DiskSync sync;
    for (const bool oldName : {false, true}) {
        SCOPED_TRACE(oldName ? "named by the address as written" : "named by the database");
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        ASSERT_TRUE(relayed.open(db.folder()));
        {
            HistoryJournal killed(db.folder(), sync);
            killed.add({{}, QStringLiteral("7"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, false);
            if (oldName) {
                ASSERT_TRUE(
                    QFile::rename(killed.filePath(), db.folder() + HistoryJournal::fileName(core::Database::place())));
            }
        }
        ASSERT_TRUE(oldName ? relayed.open(db.folder()) : db.reopen());
        HistoryJournal nextRun(db.folder(), sync);
        ASSERT_TRUE(nextRun.hasDue());
        nextRun.writeDue();
        EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);
        EXPECT_TRUE(testing_support::holdsNothing(nextRun.filePath()));
        // The file named by the address was taken over and goes.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return QDir(db.folder()).entryList({QStringLiteral("historico-pendente-*")})
                       == QStringList{QFileInfo(nextRun.filePath()).fileName()};
            },
            5000));
    }
    ASSERT_TRUE(db.reopen());
}

// A journal of this station that belongs to a database the station does not open is named in
// the error log, and left alone.
TEST(HistoryJournal, AJournalOfADatabaseTheStationDoesNotOpenIsNamed)
{
    StationFolder folder;
    TestDatabase db;
    const QString otherDatabase = QStringLiteral("outro-servidor:3306/academia");
    QStringList paths;
    for (const QString &stem : {core::HistoryJournalStem, core::PartnerPassJournalStem}) {
        paths << QDir(db.folder()).filePath(core::JournalledWrites::fileName(stem, otherDatabase));
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"id":1})"
                   "\n");
    }
    // An emptied one a killed run left holds nothing to report.
    QFile emptied(QDir(db.folder())
                      .filePath(core::JournalledWrites::fileName(core::HistoryJournalStem, QStringLiteral("x:1/y"))));
    ASSERT_TRUE(emptied.open(QIODevice::WriteOnly));
    emptied.close();
    core::DiskSync sync;
    HistoryJournal own(db.folder(), sync);
    own.add({{}, QStringLiteral("7"), {}, core::Clock::now(), QStringLiteral("ACESSO DE ALUNO")}, true);

    core::JournalledWrites::reportOtherFiles({});
    const QStringList named = folder.errorLog().filter(QStringLiteral("não abre"));
    ASSERT_EQ(named.size(), 2) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(named[0].contains(paths[0]) && named[1].contains(paths[1])) << named.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(paths[0]) && QFile::exists(paths[1]));

    core::JournalledWrites::reportOtherFiles({otherDatabase}); // one the station may open: no stranger
    EXPECT_EQ(folder.errorLog().filter(QStringLiteral("não abre")).size(), 2);
}

TEST(HistoryJournal, TheCallerDoesNotWaitForTheDiskAndAKillBeforeTheSyncLosesNothing)
{
    StationFolder folder;
    TestDatabase db;
    SlowDisk disk;
    core::DiskSync sync(disk.sync());
    const QDateTime now = core::Clock::now();
    HistoryJournal journal(db.folder(), sync);
    journal.add({{}, QStringLiteral("7"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, true);
    EXPECT_TRUE(disk.waitForASync());
    // The disk is still busy with the first record: the next ones go in all the same.
    journal.add({{}, QStringLiteral("8"), {}, now, QStringLiteral("ACESSO")}, false);
    journal.add({{}, QStringLiteral("9"), {}, now, QStringLiteral("ACESSO")}, true);

    // A run started after a kill now finds every record, in order.
    core::DiskSync nextSync;
    HistoryJournal nextRun(db.folder(), nextSync);
    nextRun.writeDue();
    disk.letGo();
    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].aluno + rows[1].aluno + rows[2].aluno, QStringLiteral("789"));
}

// A settled journal is emptied in place and removed at its end, on the disk's thread behind the
// syncs asked before it, never on the caller's; a row added after it was emptied keeps the file
// and is found by the next run.
TEST(HistoryJournal, ASettledJournalGoesOnTheDisksThreadAndARowAddedMeanwhileKeepsIt)
{
    StationFolder folder;
    TestDatabase db;
    SlowDisk disk;
    const QDateTime now = core::Clock::now();
    QString path;
    {
        core::DiskSync sync(disk.sync());
        HistoryJournal journal(db.folder(), sync);
        path = journal.filePath();
        journal.add({{}, QStringLiteral("7"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, false);
        EXPECT_TRUE(disk.waitForASync());
        journal.writeDue();
        EXPECT_TRUE(QFile::exists(path)) << "emptied, not removed";
        journal.add({{}, QStringLiteral("8"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, false);
        disk.letGo();
    } // the disk's thread has run whatever was asked
    {
        core::DiskSync nextSync;
        HistoryJournal nextRun(db.folder(), nextSync);
        nextRun.writeDue();
    }
    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].aluno + rows[1].aluno, QStringLiteral("78"));
    EXPECT_FALSE(QFile::exists(path));
}

// Two stations of one machine on one data folder: the second writing its last row (and so
// ending its journal) leaves the first's held row for the first's next run after a kill.
TEST(HistoryJournal, StationsSharingADataFolderOnOneMachineKeepJournalsOfTheirOwn)
{
    StationFolder first;
    StationFolder second;
    TestDatabase db;
    const QDateTime now = core::Clock::now();
    core::setProgramFolder(first.path());
    core::DiskSync firstSync;
    HistoryJournal firstJournal(db.folder(), firstSync);
    firstJournal.add({{}, QStringLiteral("7"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, true);

    core::setProgramFolder(second.path());
    {
        core::DiskSync secondSync;
        HistoryJournal secondJournal(db.folder(), secondSync);
        EXPECT_FALSE(secondJournal.hasDue());
        secondJournal.add({{}, QStringLiteral("8"), {}, now, QStringLiteral("ACESSO DE ALUNO")}, false);
        secondJournal.writeDue();
    }

    core::setProgramFolder(first.path());
    core::DiskSync nextSync;
    HistoryJournal nextRun(db.folder(), nextSync);
    ASSERT_TRUE(nextRun.hasDue());
    nextRun.writeDue();
    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].aluno + rows[1].aluno, QStringLiteral("87"));
}

TEST(HistoryRecord, AKilledRunsJournalIsWrittenOnceByTheNextRun)
{
    StationFolder folder;
    TestDatabase db;
    const QDateTime now = core::Clock::now();
    {
        // The killed run: a release whose window was open, a row the lock kept out, and a row
        // that reached the database just before the kill.
        core::DiskSync sync;
        HistoryJournal killed(db.folder(), sync);
        killed.add({{}, QStringLiteral("7"), {}, now.addSecs(-60), QStringLiteral("ACESSO DE ALUNO")}, true);
        killed.add({QStringLiteral("Recepção"), {}, {}, now.addSecs(-30), QStringLiteral("ACESSO")}, false);
        const core::HistoryRow written{{}, QStringLiteral("8"), {}, now.addSecs(-10), QStringLiteral("ALUNO BARRADO")};
        killed.add(written, false);
        core::HistoryAppend::append(written);
    }
    QFile journal(db.folder() + HistoryJournal::fileName());
    ASSERT_TRUE(journal.open(QIODevice::Append));
    journal.write(R"({"id":4,"usuario":"Rec)"); // cut short by the kill
    journal.close();

    HistoryRecord nextRun;
    EXPECT_EQ(nextRun.flush(), HistoryOutcome::Written);
    EXPECT_EQ(nextRun.flush(), HistoryOutcome::Written);
    EXPECT_EQ(HistoryRecord().flush(), HistoryOutcome::Written);

    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].acao, QStringLiteral("ALUNO BARRADO"));
    EXPECT_EQ(rows[1].acao + rows[1].hora, QStringLiteral("ACESSO DE ALUNO09:59:00"));
    EXPECT_EQ(rows[2].acao + rows[2].usuario, QStringLiteral("ACESSORecepção"));
    EXPECT_TRUE(testing_support::goneSoon(journal.fileName()));
    EXPECT_EQ(errorLog(folder).size(), 1) << "the cut record";
}

TEST(HistoryRecord, RowsWrittenInsideAnotherTransactionStayJournalledUntilItEnds)
{
    if (TestDatabase::onServer())
        GTEST_SKIP() << "SQLite only: a server's transactions travel whole in one round trip";
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        StationFolder folder;
        TestDatabase db;
        HistoryRecord history;

        QSqlDatabase connection = core::Database::connection();
        ASSERT_TRUE(connection.transaction());
        EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Written);
        EXPECT_EQ(history.flush(), HistoryOutcome::Written);
        ASSERT_TRUE(commit ? connection.commit() : connection.rollback());

        EXPECT_EQ(history.flush(), HistoryOutcome::Written);
        EXPECT_EQ(history.flush(), HistoryOutcome::Written);
        EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);
        EXPECT_TRUE(testing_support::holdsNothing(db.folder() + HistoryJournal::fileName()));
    }
}
