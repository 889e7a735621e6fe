#include "checkin/CheckinFixture.h"

#include "app/DecisionServices.h"
#include "checkin/Gympass.h"
#include "checkin/PartnerPassJournal.h"
#include "checkin/TotalPass.h"
#include "core/database/Database.h"
#include "core/database/ServerProbe.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SharedDatabase.h"
#include "core/settings/ConfigStore.h"
#include "core/window/MainWindow.h"
#include "decision/AccessDecision.h"
#include "decision/DecisionState.h"
#include "decision/Settings.h"
#include "support/FileGone.h"
#include "support/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace checkin_tests;
using fakes::HttpsStandIn;

namespace {

class Releases : public decision::AccessRelease
{
public:
    bool LiberaAcesso(const QString &texto, bool) override
    {
        texts.append(texto);
        return true;
    }
    QStringList texts;
};

class NoDenialDisplay : public decision::DenialDisplay
{
public:
    void AvisoAcessoNegado(const QString &) override {}
};

class NoWorkoutCheck : public decision::WorkoutCheck
{
public:
    void VerificarPrescricoes(qint64) override {}
    void recordPrinted() override {}
    void dropPrinted() override {}
};

class NoOtherUnits : public decision::OtherUnits
{
public:
    std::optional<decision::OtherUnitMember> findBySenha(const QString &) const override { return std::nullopt; }
    bool GravaLogIntegracaoAluno(const QString &, qint64, const QString &) override { return false; }
    bool GravaLogIntegracaoPersonal(const QString &, qint64, const QString &) override { return false; }
    QString NomeUnidade() const override { return {}; }
};

class NoRealTimeLog : public decision::RealTimeLog
{
public:
    void EnviaLog(const QString &) override {}
};

class ClosedAtOnce : public decision::MemberWindow
{
public:
    void verificaAvisos(decision::TableRow &, const QString &) override {}
    void verificaAvisosVisitante(decision::TableRow &, const QString &) override {}
    void verificaAcessoManual() override {}
    void fillPassport(const decision::PassportWindowText &) override {}
    void showModal() override {}
};

// The decision on the main window with the partners' real validations against the stand-in,
// the history table, and devices that only note their releases. Ana (7) has a Gympass id and
// a TotalPass id; only Gympass is set up unless a test sets TotalPass up.
class PartnerDecisionTest : public CheckinTest
{
protected:
    PartnerDecisionTest()
    {
        db.insert(QStringLiteral("configurações"), {{QStringLiteral("tempoextrapend"), 5},
                                                    {QStringLiteral("barrarpessoascompend"), 0},
                                                    {QStringLiteral("tempoextradias"), 3},
                                                    {QStringLiteral("tempoextraacessos"), 5}});
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 7},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Souza")}});
        db.writeSettings();
        EXPECT_TRUE(database.openAtStartup());
        writeId(QStringLiteral("GymPass"), QStringLiteral("123456"));
        writeId(QStringLiteral("TotalPass"), QStringLiteral("12345678901"));
        station.ChaveApiTotalPass.clear();
        partner.answerWith({HttpsStandIn::httpAnswer(200, "OK", R"({"code": 0})")});
    }

    void writeId(const QString &partnerName, const QString &id) const
    {
        core::GravaIni(partnerName, QStringLiteral("7"), id, db.folder() + partnerName + QStringLiteral(".ini"));
    }
    void decide(const QString &box)
    {
        window.setPin(box);
        decision.TESTA_ACESSO();
    }

    core::MainWindow window;
    core::SharedDatabase database;
    Releases releases;
    HistoryTable historyTable{historyRecord};
    NoRealTimeLog realTimeLog;
    ClosedAtOnce memberWindow;
    NoDenialDisplay passo;
    NoWorkoutCheck workoutCheck;
    NoOtherUnits otherUnits;
    MainWindowPanels panels{window, database};
    checkin::Gympass gympass{client, OnlineCheckins::panelOf(window, decision::CheckinPartner::Gympass), station,
                             historyRecord};
    checkin::TotalPass totalPass{client, OnlineCheckins::panelOf(window, decision::CheckinPartner::TotalPass), station,
                                 historyRecord};
    OnlineCheckins partners{gympass, totalPass};
    decision::ConfiguracoesTable settings;
    core::SettingsSnapshot snapshot;
    decision::DecisionState state;
    decision::Services services{window,     releases, historyTable, realTimeLog, memberWindow, passo,    workoutCheck,
                                otherUnits, panels,   partners,     settings,    station,      snapshot, database};
    decision::AccessDecision decision{services, state};
};

TEST_F(PartnerDecisionTest, TheFirstAccessOfTheDayGoesOnlineAndTheNextOnesDoNot)
{
    setStay(QStringLiteral("TempoMinutosGymPass"), 90);
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts, QStringList{QStringLiteral("Ana Souza       GYM PASS        ")});
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_EQ(passes(), QStringList{QStringLiteral("7|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|10:00 11:30")});
    EXPECT_EQ(history(), (QStringList{QStringLiteral("{GYMPASS} 123456 ATÉ 11:30|7||ONLINE ACESSO"),
                                      QStringLiteral("ACESSO DE ALUNO POR GYMPASS|7||"),
                                      QStringLiteral("ACESSO DE ALUNO POR GYMPASS|7||")}));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("LblGymPass"))->text(),
              QStringLiteral("Gympass 10:00:00 {7} acesso liberado"));
    EXPECT_TRUE(window.findChild<QWidget *>(QStringLiteral("PicGymPass"))->isHidden());

    core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(11, 30, 59)));
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts.size(), 2);
    EXPECT_EQ(partner.requests().size(), 1) << "the pass of today is on record";

    core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(11, 31)));
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts.size(), 2);
    EXPECT_EQ(window.mensagem(), QStringLiteral("GYM PASS EXPIRADO ÀS 11:30\r\nANA SOUZA"));
    EXPECT_EQ(partner.requests().size(), 1);
}

TEST_F(PartnerDecisionTest, AnIdentificationWhileThePartnerIsAskedIsDecidedAfterTheAnswer)
{
    partner.answerWith({HttpsStandIn::httpAnswer(200, "OK", R"({"code": 0})"), 200});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (partner.requests().isEmpty())
            return;
        poll.stop();
        decide(QStringLiteral("A00007"));
    });
    poll.start(5);
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts.size(), 1);
    QElapsedTimer waited;
    waited.start();
    while (releases.texts.size() < 2 && waited.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(releases.texts.size(), 2);
    EXPECT_EQ(partner.requests().size(), 1) << "the second decision finds the pass of today on record";
}

// The partner's folder is the call's record: one that takes no file changes nothing of the visit.
TEST_F(PartnerDecisionTest, ATotalPassFolderThatCannotBeWrittenChangesNoDecision)
{
    station.GymNumber.clear();
    station.ChaveApiTotalPass = ApiKey;
    QDir(folder.file(QStringLiteral("TotalPass"))).removeRecursively();
    folder.writeFile(QStringLiteral("TotalPass"), "not a folder");
    partner.answerWith({"HTTP/1.1 204 No Content\r\n\r\n"});

    decide(QStringLiteral("A00007"));

    EXPECT_EQ(releases.texts.size(), 1);
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_TRUE(errorLog().filter(QStringLiteral(" em TESTA_ACESSO")).isEmpty()) << errorLog().join('\n').toStdString();
    EXPECT_FALSE(errorLog().filter(QStringLiteral("registro.json")).isEmpty());
}

} // namespace

namespace {

// Another program (the gym-management side) on the database: it holds FreePassUso for its own
// writes (on SQLite the whole database) from the moment the partner got the station's request.
class LockedPassTable : public PartnerDecisionTest
{
protected:
    static inline const QString OtherProgram = QStringLiteral("gym-management");

    static constexpr int ShortWaitMs = 50;

    LockedPassTable()
    {
        core::Database::setBusyTimeout(ShortWaitMs);
        EXPECT_TRUE(db.reopen());
        db.openOther(OtherProgram);
    }
    ~LockedPassTable() override
    {
        QSqlDatabase::database(OtherProgram).close();
        QSqlDatabase::removeDatabase(OtherProgram);
        core::Database::setBusyTimeout(core::Database::DefaultBusyTimeoutMs);
    }
    static void otherProgram(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(OtherProgram));
        ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
    }
    static void lockPasses()
    {
        otherProgram(testing_support::TestDatabase::onServer() ? QStringLiteral("LOCK TABLES FreePassUso WRITE")
                                                               : QStringLiteral("BEGIN IMMEDIATE"));
    }
    static void unlock()
    {
        otherProgram(testing_support::TestDatabase::onServer() ? QStringLiteral("UNLOCK TABLES")
                                                               : QStringLiteral("ROLLBACK"));
    }
    QStringList refusals() const { return history().filter(QStringLiteral("NÃO VALIDADO")); }
};

TEST_F(LockedPassTable, AValidatedVisitIsAdmittedAndItsPassGoesInOnceTheTableIsFree)
{
    setStay(QStringLiteral("TempoMinutosGymPass"), 90);
    partner.answerWith({HttpsStandIn::httpAnswer(200, "OK", R"({"code": 0})"), 100});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (partner.requests().isEmpty())
            return;
        poll.stop();
        lockPasses();
    });
    poll.start(1);

    decide(QStringLiteral("A00007"));

    EXPECT_EQ(releases.texts, QStringList{QStringLiteral("Ana Souza       GYM PASS        ")});
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_TRUE(QFile::exists(checkin::PartnerPassJournal::filePath()));
    unlock();
    EXPECT_EQ(historyRecord.flush(), handoff::HistoryOutcome::Written);
    EXPECT_TRUE(refusals().isEmpty()) << history().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(passes().isEmpty()) << "the pass waits in the journal";

    // The next identification finds the waiting pass and its stay: the partner is not asked again.
    core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(11, 0)));
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts.size(), 2);
    EXPECT_EQ(partner.requests().size(), 1);
    core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(11, 31)));
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts.size(), 2);
    EXPECT_EQ(window.mensagem(), QStringLiteral("GYM PASS EXPIRADO ÀS 11:30\r\nANA SOUZA"));

    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_EQ(passes(), QStringList{QStringLiteral("7|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|10:00 11:30")});
    EXPECT_TRUE(testing_support::goneSoon(checkin::PartnerPassJournal::filePath()));
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_TRUE(refusals().isEmpty());
}

// The station folder's disk fills in the middle of a pass's record while the table is held: once
// space is back, that pass and the next one are both read back after a restart, and written once.
TEST_F(LockedPassTable, APassTheFullDiskCutAndTheNextOneAreBothReadBack)
{
    const auto pass = [](qint64 codaluno) {
        return checkin::PartnerPass{codaluno,
                                    core::Clock::today(),
                                    false,
                                    QStringLiteral("{123456}  0"),
                                    QStringLiteral("{\"code\": 0}"),
                                    checkin::OnlineUser,
                                    {}};
    };
    lockPasses();
    checkin::PartnerPassJournal::add(pass(7));
    const QString path = checkin::PartnerPassJournal::filePath();
    {
        const testing_support::FileSizeLimit fullDisk(QFileInfo(path).size() + 40);
        checkin::PartnerPassJournal::add(pass(8));
    }
    checkin::PartnerPassJournal::add(pass(9));

    checkin::PartnerPassJournal::close();
    unlock();
    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_EQ(passes(), (QStringList{QStringLiteral("7|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|<null>"),
                                     QStringLiteral("8|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|<null>"),
                                     QStringLiteral("9|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|<null>")}));
    EXPECT_TRUE(errorLog().filter(QStringLiteral("ilegível")).isEmpty());
}

// A killed run left two passes in the journal, the first one's write committed without its
// answer: each stands once in the table after the next write, and both count as today's.
TEST_F(PartnerDecisionTest, PassesAKilledRunLeftAreWrittenOnceOnTheirEvidence)
{
    db.insert(QStringLiteral("FreePassUso"), {{QStringLiteral("codaluno"), 7},
                                              {QStringLiteral("Data"), QStringLiteral("2026-03-10")},
                                              {QStringLiteral("DataValidade"), QStringLiteral("2026-03-10")},
                                              {QStringLiteral("GymPass"), 1},
                                              {QStringLiteral("TotalPass"), 0},
                                              {QStringLiteral("InfoGymPass"), QStringLiteral("{123456}  0")},
                                              {QStringLiteral("RetGymPass"), QStringLiteral("{\"code\": 0}")},
                                              {QStringLiteral("Usuario"), QStringLiteral("ONLINE ACESSO")}});
    checkin::PartnerPassJournal::close();
    QFile journal(checkin::PartnerPassJournal::filePath());
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(R"({"id":1,"codaluno":7,"data":"2026-03-10","totalPass":false,"infoGymPass":"{123456}  0",)"
                  R"("retGymPass":"{\"code\": 0}","usuario":"ONLINE ACESSO","horarioValidadeDeAte":""})"
                  "\n"
                  R"({"id":2,"codaluno":8,"data":"2026-03-10","totalPass":true,"infoGymPass":"12345678901",)"
                  R"("retGymPass":"ONLINE ACESSO","usuario":null,"horarioValidadeDeAte":""})"
                  "\n");
    journal.close();
    station.ChaveApiTotalPass = ApiKey;
    db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                         {QStringLiteral("código"), 8},
                                         {QStringLiteral("Nome"), QStringLiteral("Bia Lima")}});
    core::GravaIni(QStringLiteral("TotalPass"), QStringLiteral("8"), QStringLiteral("12345678901"),
                   db.folder() + QStringLiteral("TotalPass.ini"));

    decide(QStringLiteral("A00008"));
    EXPECT_EQ(releases.texts, QStringList{QStringLiteral("Bia Lima        TOTAL PASS      ")});
    EXPECT_TRUE(partner.requests().isEmpty());

    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_EQ(passes(), (QStringList{QStringLiteral("7|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|<null>"),
                                     QStringLiteral("8|1|1|12345678901|ONLINE ACESSO|<null>|<null>")}));
    EXPECT_TRUE(testing_support::goneSoon(journal.fileName()));
}

} // namespace

namespace {

// The server ends the station's connection just before the pass's write goes out, as a cut link
// would: the visit the partner validated is admitted, and its pass goes in once, after the link
// is back.
TEST_F(PartnerDecisionTest, ACutLinkOnThePassesWriteStillAdmitsAndWritesThePassOnce)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "an SQLite file has no link to cut";
    bool killed = false;
    core::Database::setStatementListener([&killed](const QString &sql, const QVariantList &) {
        if (killed || !sql.startsWith(QStringLiteral("INSERT INTO FreePassUso")))
            return;
        killed = true;
        testing_support::TestDatabase::killStationConnection();
    });

    decide(QStringLiteral("A00007"));
    core::Database::setStatementListener({});

    ASSERT_TRUE(killed);
    EXPECT_EQ(releases.texts, QStringList{QStringLiteral("Ana Souza       GYM PASS        ")});
    EXPECT_EQ(partner.requests().size(), 1);
    QTimer &pause = core::Database::serverProbe().pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pause.isActive() || !core::Database::serverLost(); }, 5000));
    pause.stop();
    QMetaObject::invokeMethod(&pause, "timeout");
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));

    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts.size(), 2);
    EXPECT_EQ(partner.requests().size(), 1) << "the waiting pass is today's check-in";
    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_EQ(historyRecord.flush(), handoff::HistoryOutcome::Written);
    EXPECT_EQ(passes().size(), 1);
    EXPECT_TRUE(history().filter(QStringLiteral("NÃO VALIDADO")).isEmpty())
        << history().join(QLatin1Char('\n')).toStdString();
}

} // namespace
