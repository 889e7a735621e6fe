#include "checkin/CheckinFixture.h"

#include "app/DecisionServices.h"
#include "checkin/Gympass.h"
#include "checkin/PartnerPassJournal.h"
#include "checkin/TotalPass.h"
#include "core/database/Database.h"
#include "core/database/MemberClaims.h"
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
#include "support/RelayedServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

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

// Reads the database as the real window does while it fills.
class ClosedAtOnce : public decision::MemberWindow
{
public:
    void verificaAvisos(decision::TableRow &, const QString &) override
    {
        core::queryValue(QStringLiteral("SELECT count(*) FROM \"pendência\""));
    }
    void verificaAvisosVisitante(decision::TableRow &, const QString &) override {}
    void verificaAcessoManual() override {}
    void fillPassport(const decision::PassportWindowText &) override {}
    void showModal() override { ++shown; }
    int shown = 0;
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
    // Runs then once, as soon as the partner has been asked, while the decision waits for it.
    void whenThePartnerIsAsked(std::function<void()> then)
    {
        QObject::connect(&partnerAsked, &QTimer::timeout, [this, then = std::move(then)] {
            if (partner.requests().isEmpty())
                return;
            partnerAsked.stop();
            then();
        });
        partnerAsked.start(1);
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
    QTimer partnerAsked;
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
    whenThePartnerIsAsked([&] { decide(QStringLiteral("A00007")); });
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
    whenThePartnerIsAsked([&] { lockPasses(); });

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
    EXPECT_TRUE(testing_support::holdsNothing(checkin::PartnerPassJournal::filePath()));
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_TRUE(refusals().isEmpty());
}

// Another program holds the history (on SQLite the whole database) from the moment the partner
// got the request. The pass the partner validated is on disk before the station runs any
// statement after the answer, so a kill at any later moment leaves it; it is written once.
TEST_F(LockedPassTable, AValidatedPassIsOnDiskBeforeAnythingWaitsForTheDatabase)
{
    setStay(QStringLiteral("TempoMinutosGymPass"), 90);
    partner.answerWith({HttpsStandIn::httpAnswer(200, "OK", R"({"code": 0})"), 100});
    whenThePartnerIsAsked([&] {
        if (testing_support::TestDatabase::onServer()) {
            otherProgram(QStringLiteral("START TRANSACTION"));
            otherProgram(QStringLiteral("SELECT count(*) FROM `HISTÓRICO` FOR UPDATE"));
        } else {
            otherProgram(QStringLiteral("BEGIN EXCLUSIVE"));
        }
    });
    QStringList afterAnswer; // each statement after the answer, and whether the pass was on disk
    core::Database::setStatementListener([&](const QString &sql, const QVariantList &) {
        if (partner.requests().isEmpty())
            return;
        QFile journal(checkin::PartnerPassJournal::filePath());
        const bool kept = journal.open(QIODevice::ReadOnly) && journal.readAll().contains("\"codaluno\":7");
        afterAnswer.append((kept ? QStringLiteral("kept: ") : QStringLiteral("not kept: ")) + sql);
    });

    decide(QStringLiteral("A00007"));
    core::Database::setStatementListener({});

    EXPECT_EQ(releases.texts, QStringList{QStringLiteral("Ana Souza       GYM PASS        ")});
    ASSERT_FALSE(afterAnswer.isEmpty());
    EXPECT_TRUE(afterAnswer.first().startsWith(QStringLiteral("kept: "))) << afterAnswer.join('\n').toStdString();
    otherProgram(QStringLiteral("ROLLBACK"));

    // The station killed now: the next run finds the pass and writes it once.
    checkin::PartnerPassJournal::close();
    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    checkin::PartnerPassJournal::close();
    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_EQ(passes(), QStringList{QStringLiteral("7|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|10:00 11:30")});
    EXPECT_TRUE(testing_support::holdsNothing(checkin::PartnerPassJournal::filePath()));
    EXPECT_EQ(partner.requests().size(), 1);
}

// A second entrance on the same database, with its own window, turnstile and partner panels, and
// a partner answering slowly.
class TwoStations : public LockedPassTable
{
protected:
    TwoStations() { partner.answerWith({HttpsStandIn::httpAnswer(200, "OK", R"({"code": 0})"), 300}); }

    void decideAtSecond(const QString &box)
    {
        secondWindow.setPin(box);
        second.TESTA_ACESSO();
    }
    // A station in another process claims Ana, as it does: a lock of its own server session, or
    // a byte of the data folder's lock file locked through its own opening of it. Gone with
    // that station.
    class OtherStationsClaim
    {
    public:
        explicit OtherStationsClaim(const TwoStations &test) : m_test(test)
        {
            if (testing_support::TestDatabase::onServer()) {
                QSqlQuery query(m_test.db.openOther(Name));
                EXPECT_TRUE(query.exec(QStringLiteral("SELECT GET_LOCK('%1', 0)")
                                           .arg(core::MemberClaims::serverLockName(7)))
                            && query.next() && query.value(0).toInt() == 1)
                    << query.lastError().text().toStdString();
                return;
            }
            const QByteArray path =
                QFile::encodeName(m_test.db.folder() + QString::fromLatin1(core::MemberClaims::LockFileName));
            m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 7;
            lock.l_len = 1;
            EXPECT_EQ(::fcntl(m_fd, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
        }
        ~OtherStationsClaim()
        {
            if (m_fd >= 0)
                ::close(m_fd);
            QSqlDatabase::database(Name).close();
            QSqlDatabase::removeDatabase(Name);
        }

    private:
        static inline const QString Name = QStringLiteral("other-station");
        const TwoStations &m_test;
        int m_fd = -1;
    };

    core::MainWindow secondWindow;
    Releases secondReleases;
    MainWindowPanels secondPanels{secondWindow, database};
    checkin::Gympass secondGympass{client, OnlineCheckins::panelOf(secondWindow, decision::CheckinPartner::Gympass),
                                   station, historyRecord};
    checkin::TotalPass secondTotalPass{
        client, OnlineCheckins::panelOf(secondWindow, decision::CheckinPartner::TotalPass), station, historyRecord};
    // On its own machine: the first entrance's journal is not its own.
    class OtherMachinesCheckins : public OnlineCheckins
    {
    public:
        using OnlineCheckins::OnlineCheckins;
        QList<decision::KeptCheckin> keptCheckinsOfToday(qint64) override { return {}; }
    };
    OtherMachinesCheckins secondPartners{secondGympass, secondTotalPass};
    decision::DecisionState secondState;
    decision::Services secondServices{secondWindow, secondReleases, historyTable, realTimeLog,  memberWindow,
                                      passo,        workoutCheck,   otherUnits,   secondPanels, secondPartners,
                                      settings,     station,        snapshot,     database};
    decision::AccessDecision second{secondServices, secondState};
};

// Ana at both entrances at once: one partner call and one admission; the other entrance gives
// the repeated-access refusal.
TEST_F(TwoStations, OneMemberAtTwoEntrancesAtOnceIsCheckedInOnce)
{
    whenThePartnerIsAsked([&] { decideAtSecond(QStringLiteral("A00007")); });

    decide(QStringLiteral("A00007"));

    EXPECT_FALSE(partnerAsked.isActive()) << "the second entrance decided while the partner was asked";
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_EQ(releases.texts, QStringList{QStringLiteral("Ana Souza       GYM PASS        ")});
    EXPECT_TRUE(secondReleases.texts.isEmpty());
    EXPECT_EQ(secondWindow.mensagem(), QStringLiteral("ACESSO SEGUIDO (0MIN)"));
    EXPECT_EQ(passes().size(), 1);
    EXPECT_FALSE(core::MemberClaims::holds(7)) << "let go once the pass is in";

    // Later the same day the pass on record admits her at either entrance, without a call.
    decideAtSecond(QStringLiteral("A00007"));
    EXPECT_EQ(secondReleases.texts.size(), 1);
    EXPECT_EQ(partner.requests().size(), 1);
}

// The claim rides in the statements the decision sends anyway: a member whom the partner
// refuses costs no statement of the claim's own (on a server it is taken by the read of her
// passes, read once, and let go with her next statement), and her claim is free for another
// station once the decision has ended.
TEST_F(TwoStations, APartnerRefusalCostsTheClaimNoRoundTripOfItsOwn)
{
    partner.answerWith({HttpsStandIn::httpAnswer(200, "OK", R"({"code": 1})")});
    // Past the partners she is refused for an expired medical exam, with her history row.
    db.insert(QStringLiteral("ExameMedico"), {{QStringLiteral("CodAluno"), 7},
                                              {QStringLiteral("BloquearAposValidade"), 1},
                                              {QStringLiteral("DataValidade"), QStringLiteral("2026-01-01")}});
    QStringList sent;
    core::Database::setStatementListener([&sent](const QString &sql, const QVariantList &) { sent << sql; });
    decide(QStringLiteral("A00007"));
    core::Database::setStatementListener({});

    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_TRUE(releases.texts.isEmpty()) << "refused by the partner";
    EXPECT_EQ(history().filter(QStringLiteral("EXAME")).size(), 1) << history().join(QLatin1Char('\n')).toStdString();
    const QStringList passReads = sent.filter(QStringLiteral("FreePassUso"));
    EXPECT_EQ(passReads.size(), 1) << passReads.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sent.filter(QStringLiteral("RELEASE_LOCK")).isEmpty());
    EXPECT_EQ(sent.filter(QStringLiteral("GET_LOCK")), sent.filter(QStringLiteral("GET_LOCK")).filter(QStringLiteral("FreePassUso")));
    EXPECT_FALSE(core::MemberClaims::holds(7));
    const OtherStationsClaim claimed(*this); // fails while this station still holds her
}

// Another station's claim holds for as long as that station lives, whatever its age; once it is
// gone, the member is asked about here.
TEST_F(TwoStations, AnotherStationsClaimHoldsWhileThatStationLives)
{
    {
        const OtherStationsClaim claim(*this);
        decide(QStringLiteral("A00007"));
        core::Clock::setFixed(core::Clock::now().addSecs(3600));
        decide(QStringLiteral("A00007"));
        EXPECT_TRUE(releases.texts.isEmpty());
        EXPECT_EQ(partner.requests().size(), 0);
        EXPECT_EQ(window.mensagem(), QStringLiteral("ACESSO SEGUIDO (0MIN)"));
    }
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(releases.texts.size(), 1);
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_FALSE(core::MemberClaims::holds(7)) << "let go once the pass is in";
}

// Ana admitted at the first entrance while another program holds FreePassUso: her pass waits in
// that station's journal, and its claim with it, however long the table is held. The second
// entrance asks no partner meanwhile; once the pass is in, it admits her by it.
TEST_F(TwoStations, AClaimHoldsWhileItsPassWaitsInTheJournal)
{
    setStay(QStringLiteral("TempoMinutosGymPass"), 90);
    // The table is read meanwhile, never written.
    whenThePartnerIsAsked([&] {
        otherProgram(testing_support::TestDatabase::onServer() ? QStringLiteral("LOCK TABLES FreePassUso READ")
                                                               : QStringLiteral("BEGIN IMMEDIATE"));
    });
    decide(QStringLiteral("A00007"));
    ASSERT_EQ(releases.texts.size(), 1);
    ASSERT_TRUE(passes().isEmpty()) << "the pass waits in the journal";

    const QDateTime admitted = core::Clock::now();
    for (const int later : {20, 66, 3600}) {
        SCOPED_TRACE(later);
        core::Clock::setFixed(admitted.addSecs(later));
        decideAtSecond(QStringLiteral("A00007"));
        EXPECT_TRUE(secondReleases.texts.isEmpty());
        EXPECT_EQ(partner.requests().size(), 1) << "asked again while the first entrance holds her pass";
        EXPECT_EQ(secondWindow.mensagem(), QStringLiteral("ACESSO SEGUIDO (0MIN)"));
    }

    unlock();
    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_FALSE(core::MemberClaims::holds(7));
    core::Clock::setFixed(admitted.addSecs(60));
    decideAtSecond(QStringLiteral("A00007"));
    EXPECT_EQ(secondReleases.texts.size(), 1);
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_EQ(passes().size(), 1);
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
    checkin::PartnerPassJournal::keep(pass(7));
    const QString path = checkin::PartnerPassJournal::filePath();
    {
        const testing_support::FileSizeLimit fullDisk(QFileInfo(path).size() + 40);
        checkin::PartnerPassJournal::keep(pass(8));
    }
    checkin::PartnerPassJournal::keep(pass(9));

    checkin::PartnerPassJournal::close();
    unlock();
    EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
    EXPECT_EQ(passes(), (QStringList{QStringLiteral("7|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|<null>"),
                                     QStringLiteral("8|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|<null>"),
                                     QStringLiteral("9|1|0|{123456}  0|{\"code\": 0}|ONLINE ACESSO|<null>")}));
    EXPECT_TRUE(errorLog().filter(QStringLiteral("ilegível")).isEmpty());
}

// The journal's appends the full disk (a file-size limit at its size) refused wait in memory:
// once space is back the retry appends them with no pass after them, or the close tries them
// once more; a close while the disk is still full says what stays only in memory. The next run
// writes what the file holds.
TEST_F(LockedPassTable, PassesTheFullDiskRefusedAreAppendedByTheRetryOrTheClose)
{
    enum class Then { Retry, Close, CloseOnAFullDisk };
    const struct
    {
        const char *name;
        Then then;
        QStringList written;
    } cases[] = {{"the retry", Then::Retry, {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}},
                 {"the close", Then::Close, {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}},
                 {"a close on a full disk", Then::CloseOnAFullDisk, {QStringLiteral("7")}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
        const qsizetype logged = errorLog().size();
        lockPasses();
        checkin::PartnerPassJournal::keep({7, core::Clock::today(), false, {}, {}, checkin::OnlineUser, {}});
        const QString path = checkin::PartnerPassJournal::filePath();
        {
            const testing_support::FileSizeLimit fullDisk(QFileInfo(path).size());
            for (const qint64 codaluno : {8, 9})
                checkin::PartnerPassJournal::keep(
                    {codaluno, core::Clock::today(), false, {}, {}, checkin::OnlineUser, {}});
            checkin::PartnerPassJournal::appendRefused();
            if (c.then == Then::CloseOnAFullDisk)
                checkin::PartnerPassJournal::finish();
        }
        if (c.then == Then::Retry)
            checkin::PartnerPassJournal::appendRefused();
        else if (c.then == Then::Close)
            checkin::PartnerPassJournal::finish();
        checkin::PartnerPassJournal::close(); // the run ends, killed or closed
        unlock();

        const QStringList log = errorLog().mid(logged);
        const QStringList closing = log.filter(QStringLiteral("Ao fechar:"));
        if (c.then == Then::Retry) {
            EXPECT_EQ(closing, QStringList());
            EXPECT_EQ(log.filter(QStringLiteral("2 linha(s) que o disco recusou gravada(s) agora")).size(), 1)
                << log.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(closing
                          .filter(QStringLiteral("Ao fechar: %1 passe(s) de parceiro no arquivo %2")
                                      .arg(c.then == Then::Close ? 3 : 1)
                                      .arg(path))
                          .size(),
                      1)
                << log.join(u'\n').toStdString();
            EXPECT_EQ(
                closing.filter(QStringLiteral("Ao fechar: 2 passe(s) de parceiro só na memória, perdido(s)")).size(),
                c.then == Then::CloseOnAFullDisk ? 1 : 0);
        }
        EXPECT_TRUE(checkin::PartnerPassJournal::writeDue());
        QStringList written;
        for (const QString &row : passes())
            written << row.section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(written, c.written);
    }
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
    EXPECT_TRUE(testing_support::holdsNothing(journal.fileName()));
}

} // namespace

namespace {

// The link is cut as the pass's write goes out, its answer never coming: the visit the partner
// validated is admitted with its window, and its pass goes in once, after the link is back.
TEST_F(PartnerDecisionTest, ACutLinkOnThePassesWriteStillAdmitsAndWritesThePassOnce)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "an SQLite file has no link to cut";
    testing_support::RelayedServer server;
    ASSERT_TRUE(server.open(db.folder()));
    server.relay().cutAt("INSERT INTO FreePassUso");

    decide(QStringLiteral("A00007"));

    EXPECT_EQ(releases.texts, QStringList{QStringLiteral("Ana Souza       GYM PASS        ")});
    EXPECT_EQ(memberWindow.shown, 1);
    EXPECT_TRUE(errorLog().filter(QStringLiteral(" em TESTA_ACESSO")).isEmpty()) << errorLog().join('\n').toStdString();
    EXPECT_EQ(partner.requests().size(), 1);
    ASSERT_TRUE(core::Database::serverLost()) << "the cut was met";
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
