#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/UnsettledWrites.h"
#include "decision/DecisionFailure.h"
#include "decision/RepeatedAccess.h"
#include "decision/TableRow.h"
#include "support/FileGone.h"
#include "support/RelayedServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QSqlQuery>
#include <QThread>
#include <future>
#include <thread>

using namespace decision_tests;
using decision::VerificaAcessoSeguido;

namespace {

const QDateTime Now(QDate(2026, 3, 10), QTime(10, 0, 0)); // a Tuesday

class RepeatedAccessTest : public DecisionTest
{
protected:
    RepeatedAccessTest()
    {
        db.insert(QStringLiteral("alunos"),
                  {{QStringLiteral("Codigo"), 45}, {QStringLiteral("Nome"), QStringLiteral("Bia")}});
    }
    void lastAccess(const QDateTime &moment) const
    {
        db.insert(QStringLiteral("LogAcesso"),
                  {{QStringLiteral("Codigo"), 45},
                   {QStringLiteral("TipoPessoa"), QStringLiteral("ALUNO")},
                   {QStringLiteral("dataHoraUltAcesso"), moment.toString(QStringLiteral("yyyyMMddHHmmss"))}});
    }
    // The check in a decision that reaches its outcome: its writes go in with it.
    bool admitted(const QDateTime &at)
    {
        core::Clock::setFixed(at);
        decision::DecisionRun run(services, state);
        const bool result = VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 45);
        run.writes().commit();
        return result;
    }
    QString stamp() const
    {
        return core::queryValue(QStringLiteral("SELECT dataHoraUltAcesso FROM LogAcesso WHERE Codigo = 45")).toString();
    }
    QVariant points() const
    {
        return core::queryValue(QStringLiteral("SELECT PtosAcesso FROM alunos WHERE Codigo = 45"));
    }
    void pointsFor(const QString &weekday, const QString &value) const
    {
        folder.writeIni(
            {QStringLiteral("[Geral]"), QStringLiteral("Pontuação por acesso ") + weekday + QLatin1Char('=') + value});
    }
};

TEST_F(RepeatedAccessTest, BlockWindowEdges)
{
    struct Case
    {
        const char *what;
        int minutes;
        qint64 secondsSinceLast;
        bool admitted;
    };
    const QList<Case> cases = {
        {"just inside", 5, 299, false},
        {"on the limit", 5, 300, false},
        {"just past", 5, 301, true},
        {"same second, no minutes", 0, 0, false},
        {"a second later, no minutes", 0, 1, true},
        {"clock moved back", 5, -120, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        snapshot.BloqAcessoRepetidoAntesDe = c.minutes;
        lastAccess(Now.addSecs(-c.secondsSinceLast));
        const QString before = stamp();
        EXPECT_EQ(admitted(Now), c.admitted);
        EXPECT_EQ(stamp(), c.admitted ? QStringLiteral("20260310100000") : before);
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);
    }
}

TEST_F(RepeatedAccessTest, RefusalTexts)
{
    lastAccess(Now.addSecs(-60));
    EXPECT_FALSE(admitted(Now));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("AC SEGUIDO (5min)"));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSO SEGUIDO (5MIN)"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|AC SEGUIDO              "),
                                         QStringLiteral("EnviaLog|Bloqueado por acesso seguido (5min) : 45")}));
    EXPECT_TRUE(fakes.calls(QStringLiteral("GravaHistorico")).isEmpty());
}

TEST_F(RepeatedAccessTest, FirstAccessEverInsertsTheStampAndCreditsTheDaysPoints)
{
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    EXPECT_TRUE(admitted(Now));
    EXPECT_TRUE(state.PrimeiroAcesso);
    EXPECT_EQ(points(), 10); // Null points become the points alone
    EXPECT_EQ(stamp(), QStringLiteral("20260310100000"));

    EXPECT_TRUE(admitted(Now.addSecs(600)));
    EXPECT_FALSE(state.PrimeiroAcesso);
    EXPECT_EQ(points(), 10); // once a day
}

TEST_F(RepeatedAccessTest, PointsFollowTheWeekdaySundayFirst)
{
    struct Case
    {
        QDate day;
        QString key;
        QString value;
        QVariant expected;
    };
    const QList<Case> cases = {
        {QDate(2026, 3, 8), QStringLiteral("DOMINGO"), QStringLiteral("3"), 13},
        {QDate(2026, 3, 9), QStringLiteral("SEGUNDA"), QStringLiteral("3"), 13},
        {QDate(2026, 3, 14), QStringLiteral("SÁBADO"), QStringLiteral("3"), 13},
        {QDate(2026, 3, 11), QStringLiteral("QUARTA"), QStringLiteral("2,5"), 12}, // whole number, halves to even
        {QDate(2026, 3, 12), QStringLiteral("QUINTA"), QStringLiteral("muitos"), 10},
        {QDate(2026, 3, 13), QStringLiteral("DOMINGO"), QStringLiteral("3"), 10}, // a Friday: not its key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + c.day.toString().toStdString());
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        core::runQuery(QStringLiteral("UPDATE alunos SET PtosAcesso = 10"));
        pointsFor(c.key, c.value);
        EXPECT_TRUE(admitted(QDateTime(c.day, QTime(9, 0))));
        EXPECT_EQ(points(), c.expected);
    }
}

TEST_F(RepeatedAccessTest, AcrossMidnightTheBlockHoldsAndTheNewDayPaysOnce)
{
    pointsFor(QStringLiteral("QUARTA"), QStringLiteral("7"));
    EXPECT_TRUE(admitted(QDateTime(QDate(2026, 3, 10), QTime(23, 58))));
    EXPECT_TRUE(points().isNull()); // Tuesday gives nothing here
    EXPECT_FALSE(admitted(QDateTime(QDate(2026, 3, 11), QTime(0, 1))));
    EXPECT_TRUE(points().isNull());
    EXPECT_TRUE(admitted(QDateTime(QDate(2026, 3, 11), QTime(0, 4))));
    EXPECT_EQ(points(), 7);
    EXPECT_TRUE(admitted(QDateTime(QDate(2026, 3, 11), QTime(0, 10))));
    EXPECT_EQ(points(), 7);
}

TEST_F(RepeatedAccessTest, TrainersGetNoPointsAndAnUnreadableStampIsAnError)
{
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    decision::DecisionRun run(services, state);
    EXPECT_TRUE(VerificaAcessoSeguido(run, QStringLiteral("PERSONAL"), 45));
    run.writes().commit();
    EXPECT_TRUE(points().isNull());
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso"), QStringLiteral("TipoPessoa = 'PERSONAL'")), 1);

    core::runQuery(QStringLiteral("UPDATE LogAcesso SET dataHoraUltAcesso = 'ontem'"));
    EXPECT_THROW(VerificaAcessoSeguido(run, QStringLiteral("PERSONAL"), 45), decision::DecisionFailure);
}

// Another station admitting the same person on its own connection and thread, a few
// milliseconds ahead of this one: its writes wait uncommitted until commit().
class OtherStationAdmitting
{
public:
    OtherStationAdmitting(const testing_support::TestDatabase &db, const QStringList &statements)
    {
        std::promise<bool> begun;
        std::future<bool> written = begun.get_future();
        m_thread = std::thread([&db, statements, begun = std::move(begun), go = m_go.get_future()]() mutable {
            {
                QSqlDatabase other = db.openOther(Name);
                QSqlQuery query(other);
                bool ok = other.transaction();
                for (const QString &statement : statements)
                    ok = ok && query.exec(statement);
                begun.set_value(ok);
                go.wait();
                if (testing_support::TestDatabase::onServer())
                    waitForAWaitingWrite(query);
                other.commit();
                other.close();
            }
            QSqlDatabase::removeDatabase(Name);
        });
        EXPECT_TRUE(written.get());
    }
    ~OtherStationAdmitting()
    {
        commit();
        m_thread.join();
    }
    OtherStationAdmitting(const OtherStationAdmitting &) = delete;
    OtherStationAdmitting &operator=(const OtherStationAdmitting &) = delete;

    void commit()
    {
        if (!m_committed)
            m_go.set_value();
        m_committed = true;
    }
    // Commits as this station begins to write: after its block has read the stamp.
    void commitWhenThisStationWrites()
    {
        core::Database::setStatementListener([this](const QString &sql, const QVariantList &) {
            if (!sql.startsWith(QLatin1String("SELECT")))
                commit();
        });
    }

private:
    // On a server the commit comes once this station's write waits for the other's lock. The
    // server refreshes its table of transactions only when it was not read for 0.1 s.
    static void waitForAWaitingWrite(QSqlQuery &query)
    {
        QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            QThread::msleep(120);
            if (query.exec(QStringLiteral("SELECT count(*) FROM information_schema.INNODB_TRX "
                                          "WHERE trx_state = 'LOCK WAIT'"))
                && query.next() && query.value(0).toInt() > 0)
                return;
        }
        ADD_FAILURE() << "this station's write never waited for the other's";
    }

    static inline const QString Name = QStringLiteral("other-station");
    std::promise<void> m_go;
    std::thread m_thread;
    bool m_committed = false;
};

struct RaceCase
{
    const char *what;
    QString before; // the stamp both stations read; empty: none yet
};

const QList<RaceCase> RaceCases = {{"first access ever", {}}, {"last access yesterday", QStringLiteral("20260309100000")}};

// What the other station writes for person 45 (kind) admitted now with 10 points; on a server
// it first locks the person's rows, as every station does.
QStringList otherStationsWrites(const QString &kind, bool hadStamp)
{
    const QString stamp = QStringLiteral("'20260310100000'");
    QStringList writes;
    if (testing_support::TestDatabase::onServer())
        writes << QStringLiteral("SELECT count(*) FROM %1 WHERE Codigo = 45 FOR UPDATE")
                      .arg(kind == QLatin1String("ALUNO") ? QStringLiteral("alunos") : QStringLiteral("personal"))
               << QStringLiteral("SELECT count(*) FROM acesso WHERE \"código\" = 45 FOR UPDATE");
    writes << QStringLiteral("UPDATE alunos SET PtosAcesso = coalesce(PtosAcesso, 0) + 10 WHERE Codigo = 45");
    writes << (hadStamp ? QStringLiteral("UPDATE LogAcesso SET dataHoraUltAcesso = %1 WHERE Codigo = 45").arg(stamp)
                        : QStringLiteral("INSERT INTO LogAcesso (Codigo, TipoPessoa, dataHoraUltAcesso) "
                                         "VALUES (45, '%1', %2)")
                              .arg(kind, stamp));
    return writes;
}

// Both stations read the same stamp; the one that writes second finds it taken and writes
// nothing of its own: one stamp, the day's points paid once.
TEST_F(RepeatedAccessTest, OfTwoStationsAdmittingAtOnceTheSecondLosesTheStampAndItsPoints)
{
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    for (const RaceCase &c : RaceCases) {
        SCOPED_TRACE(c.what);
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        core::runQuery(QStringLiteral("UPDATE alunos SET PtosAcesso = NULL"));
        if (!c.before.isEmpty())
            lastAccess(QDateTime::fromString(c.before, QStringLiteral("yyyyMMddHHmmss")));
        core::Clock::setFixed(Now);
        decision::DecisionRun run(services, state);
        {
            OtherStationAdmitting other(db, otherStationsWrites(QStringLiteral("ALUNO"), !c.before.isEmpty()));
            EXPECT_TRUE(VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 45));
            other.commitWhenThisStationWrites();
            EXPECT_THROW(run.writes().commit(), core::ClaimTaken);
            core::Database::setStatementListener({});
        }
        EXPECT_EQ(points(), 10);
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);
        EXPECT_EQ(stamp(), QStringLiteral("20260310100000"));
    }
}

// A decision whose writes went in while the server's answer was lost on the way back: once the
// connection opens again they are taken back, so that the same member typed again is admitted,
// with one stamp and the day's points once.
TEST_F(RepeatedAccessTest, WritesWhoseAnswerWasLostAreTakenBackOnceTheServerIsBack)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's answer";
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    testing_support::RelayedServer server;
    testing_support::ThreadedTcpRelay &relay = server.relay();
    ASSERT_TRUE(server.open(db.folder()));

    core::Clock::setFixed(Now);
    {
        decision::DecisionRun run(services, state);
        ASSERT_TRUE(VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 45));
        relay.holdAnswers();
        try {
            run.writes().commit();
            ADD_FAILURE() << "the commit was answered";
        } catch (const core::DatabaseError &error) {
            EXPECT_TRUE(error.connectionLost()) << error.what();
        }
    }
    {
        QSqlDatabase other = db.openOther(QStringLiteral("gym-desk"));
        QSqlQuery query(other);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM LogAcesso")) && query.next()
                    && query.value(0).toInt() == 1)
            << "the writes went in";
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gym-desk"));

    relay.resume();
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);
    EXPECT_TRUE(core::UnsettledWrites::empty());

    EXPECT_TRUE(admitted(Now.addSecs(40)));
    EXPECT_TRUE(state.PrimeiroAcesso);
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);
    EXPECT_EQ(stamp(), QStringLiteral("20260310100040"));
    EXPECT_EQ(points(), 10);
}

// A release that reached no turnstile takes back each of its writes on its own evidence. While
// its stamp stands, all of them go; once another access of the person wrote over it, the stamp
// stays the other's, the visit it counted is taken down (it was committed: the other's count
// stays), and the day's points stay with the access that wrote over the stamp (that one read it
// and was paid none): logged as not taken back. On a server the whole take-back, deciding and
// committing, is one round trip.
TEST_F(RepeatedAccessTest, OnceAnotherAccessWroteOverTheStampEachWriteIsTakenBackOnItsOwnEvidence)
{
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    const QString laterStamp = QStringLiteral("20260310100600");
    for (const bool writtenOver : {false, true}) {
        SCOPED_TRACE(writtenOver ? "written over" : "its own");
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        core::runQuery(QStringLiteral("UPDATE alunos SET PtosAcesso = NULL, visitas = NULL"));
        core::Clock::setFixed(Now);
        decision::DecisionRun run(services, state);
        ASSERT_TRUE(VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 45));
        decision::TableRow member =
            decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = ?"), {45});
        member.countUp(QStringLiteral("visitas"), run.writes());
        ASSERT_TRUE(run.writes().commit());
        if (writtenOver) {
            core::runQuery(QStringLiteral("UPDATE LogAcesso SET dataHoraUltAcesso = ? WHERE Codigo = 45"), {laterStamp});
            core::runQuery(QStringLiteral("UPDATE alunos SET visitas = visitas + 1 WHERE Codigo = 45"));
        }

        const auto roundTrips = [] {
            return core::queryValue(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                                   "WHERE VARIABLE_NAME = 'QUESTIONS'"))
                .toInt();
        };
        const int tripsBefore = testing_support::TestDatabase::onServer() ? roundTrips() : 0;
        run.writes().takeBackCommitted();
        if (testing_support::TestDatabase::onServer()) {
            // The whole take-back, its commit with it; one more: the count's own read.
            EXPECT_EQ(roundTrips() - tripsBefore, 2);
        }

        const QVariant visits = core::queryValue(QStringLiteral("SELECT visitas FROM alunos WHERE Codigo = 45"));
        EXPECT_TRUE(core::UnsettledWrites::empty());
        if (!writtenOver) {
            EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);
            EXPECT_EQ(visits.toInt(), 0);
            EXPECT_EQ(points().toInt(), 0);
            EXPECT_TRUE(errorLog().isEmpty());
            continue;
        }
        EXPECT_EQ(stamp(), laterStamp);
        EXPECT_EQ(visits.toInt(), 1);
        EXPECT_EQ(points().toInt(), 10);
        ASSERT_EQ(errorLog().size(), 1);
        EXPECT_TRUE(errorLog().last().contains(QStringLiteral("10 pontos de acesso do aluno 45")))
            << errorLog().last().toStdString();
    }
}

// The pending take-backs' file as it is now; empty when there is none.
QByteArray pendingFile()
{
    QFile file(core::UnsettledWrites::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putPendingFile(const QByteArray &bytes)
{
    QFile file(core::UnsettledWrites::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// A take-back that ran never runs again, whatever becomes of its file: here the file that should
// have gone once it ran is still there as it was while it ran (a folder where it may not be
// removed, a station killed at that moment). Its evidence then decides: nothing is taken twice.
TEST_F(RepeatedAccessTest, ATakeBackThatRanNeverRunsAgainWhateverBecomesOfItsFile)
{
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    core::Clock::setFixed(Now);
    decision::DecisionRun run(services, state);
    ASSERT_TRUE(VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 45));
    decision::TableRow member = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = ?"), {45});
    member.countUp(QStringLiteral("visitas"), run.writes());
    ASSERT_TRUE(run.writes().commit());
    // The turnstile was not reached, and the database refuses the take-back for now: it is kept.
    db.addRefusal(QStringLiteral("refuse_take_back"), QStringLiteral("BEFORE DELETE ON LogAcesso"),
                  QStringLiteral("recusado"));
    run.writes().takeBackCommitted();
    core::runQuery(QStringLiteral("DROP TRIGGER refuse_take_back"));
    ASSERT_FALSE(core::UnsettledWrites::empty());

    QByteArray whileRunning;
    core::Database::setStatementListener([&](const QString &sql, const QVariantList &) {
        if (sql.startsWith(QLatin1String("DELETE FROM LogAcesso")))
            whileRunning = pendingFile();
    });
    core::UnsettledWrites::settle();
    core::Database::setStatementListener({});
    const auto takenBackOnce = [&] {
        EXPECT_TRUE(core::UnsettledWrites::empty());
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);
        EXPECT_EQ(core::queryValue(QStringLiteral("SELECT visitas FROM alunos WHERE Codigo = 45")).toInt(), 0);
        EXPECT_EQ(points().toInt(), 0);
    };
    takenBackOnce();
    EXPECT_TRUE(testing_support::holdsNothing(core::UnsettledWrites::filePath()));
    ASSERT_FALSE(whileRunning.isEmpty());

    putPendingFile(whileRunning);
    core::UnsettledWrites::close();
    core::UnsettledWrites::settle();

    takenBackOnce();
    for (const QString &line : errorLog())
        EXPECT_FALSE(line.contains(QStringLiteral("nada diz"))) << line.toStdString();
}

// On a server the take-back is on disk before the commit leaves, and goes once the answer came.
// A station killed while the answer was on its way finds it at its next start and takes the
// writes back; one whose writes never went in changes nothing and goes.
TEST_F(RepeatedAccessTest, OnAServerTheTakeBackIsOnDiskBeforeTheCommitLeaves)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's answer";
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    testing_support::RelayedServer server;
    testing_support::ThreadedTcpRelay &relay = server.relay();
    enum class Answer { Came, HeldAndStationKilled, Refusal };
    for (const Answer answer : {Answer::Came, Answer::HeldAndStationKilled, Answer::Refusal}) {
        SCOPED_TRACE(int(answer));
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        core::runQuery(QStringLiteral("UPDATE alunos SET PtosAcesso = NULL"));
        if (answer == Answer::Refusal)
            db.addRefusal(QStringLiteral("refuse_stamp"), QStringLiteral("BEFORE INSERT ON LogAcesso"),
                          QStringLiteral("recusado"));
        ASSERT_TRUE(server.open(db.folder()));
        core::Clock::setFixed(Now);
        QByteArray whenSent;
        core::Database::setStatementListener([&](const QString &sql, const QVariantList &) {
            if (sql.startsWith(QLatin1String("INSERT INTO LogAcesso")))
                whenSent = pendingFile();
        });
        {
            decision::DecisionRun run(services, state);
            ASSERT_TRUE(VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 45));
            if (answer == Answer::HeldAndStationKilled)
                relay.holdAnswers();
            try {
                run.writes().commit();
                EXPECT_EQ(answer, Answer::Came);
            } catch (const core::DatabaseError &error) {
                EXPECT_NE(answer, Answer::Came) << error.what();
            }
        }
        core::Database::setStatementListener({});
        EXPECT_TRUE(whenSent.contains("DELETE FROM LogAcesso")) << whenSent.toStdString();
        if (answer == Answer::Came) {
            EXPECT_TRUE(testing_support::holdsNothing(core::UnsettledWrites::filePath()));
            EXPECT_EQ(stamp(), QStringLiteral("20260310100000"));
            continue;
        }
        if (answer == Answer::Refusal)
            core::runQuery(QStringLiteral("DROP TRIGGER refuse_stamp"));
        // The station is killed: its next start finds the file as it was when the commit left.
        core::UnsettledWrites::close();
        core::Database::close();
        relay.resume();
        putPendingFile(whenSent);
        ASSERT_TRUE(db.reopen());
        core::UnsettledWrites::settle();

        EXPECT_TRUE(core::UnsettledWrites::empty());
        EXPECT_TRUE(testing_support::holdsNothing(core::UnsettledWrites::filePath()));
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);
        EXPECT_EQ(points().toInt(), 0);
        for (const QString &line : errorLog())
            EXPECT_FALSE(line.contains(QStringLiteral("nada diz"))) << line.toStdString();
    }
    ASSERT_TRUE(db.reopen());
}

class AdmittedElsewhereTest : public DecisionTest
{
protected:
    AdmittedElsewhereTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Personal trainer")},
                                             {QStringLiteral("código"), 45},
                                             {QStringLiteral("Nome"), QStringLiteral("Marcos Lima")},
                                             {QStringLiteral("senha"), QStringLiteral("454545")},
                                             {QStringLiteral("horáriolivre"), 1},
                                             {QStringLiteral("datavencimento"), QStringLiteral("2026-12-31")}});
    }
};

// The decision that lost the stamp gives the block's refusal and nothing of its release.
TEST_F(AdmittedElsewhereTest, TheDecisionThatLosesTheStampGivesTheRepeatedAccessRefusal)
{
    for (const RaceCase &c : RaceCases) {
        SCOPED_TRACE(c.what);
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        if (!c.before.isEmpty())
            db.insert(QStringLiteral("LogAcesso"), {{QStringLiteral("Codigo"), 45},
                                                    {QStringLiteral("TipoPessoa"), QStringLiteral("PERSONAL")},
                                                    {QStringLiteral("dataHoraUltAcesso"), c.before}});
        fakes.events.clear();
        core::Clock::setFixed(Now);
        {
            OtherStationAdmitting other(db, otherStationsWrites(QStringLiteral("PERSONAL"), !c.before.isEmpty()));
            other.commitWhenThisStationWrites();
            decide(QStringLiteral("454545"));
            core::Database::setStatementListener({});
        }
        EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|AC SEGUIDO              "),
                                             QStringLiteral("EnviaLog|Bloqueado por acesso seguido (5min) : 45")}));
        EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSO SEGUIDO (5MIN)"));
        EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("AC SEGUIDO (5min)"));
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);
        EXPECT_TRUE(errorLog().isEmpty());
    }
}

} // namespace
