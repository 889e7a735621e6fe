#include "turnstiles/tupa/TupaDriver.h"

#include "core/database/Database.h"
#include "fakes/tupa/TupaPeer.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseFakes.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"
#include "turnstiles/tupa/TupaKeys.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using turnstiles::TupaDriver;

namespace {

// Written in lower case; the device gets it upper-cased.
const QString Password = QStringLiteral("tp7304");

// Builds the answer a test expects the driver to give. The first, third and last arguments are the
// same in every expected answer. The operation is 0 for a denial or an unknown number and 3 for a
// release.
QString respond(int operacao, const QString &linha1, const QString &linha2)
{
    return QStringLiteral("RespondeSolicitacao(0, %1, 0, \"%2\", \"%3\", 5)").arg(operacao).arg(linha1, linha2);
}

// The driver on the component's stand-in, people in a real database, and a decision that notes
// what it was handed and either releases through the driver, as the release dispatch would,
// or leaves the display lines it was given.
class TupaDriverTest : public ::testing::Test
{
protected:
    TupaDriverTest()
    {
        // An ini is written before any test calls start(). Without the extra list, the birth-date
        // setting is off.
        writeSettings({});
        // Number 777 is carried by member 12 and by staff 5, so the lookup order decides which of
        // them is handed over. Number 888 is carried only by staff 6.
        database.insert(QStringLiteral("alunos"),
                        {{QStringLiteral("Codigo"), 12}, {QStringLiteral("controle"), QStringLiteral("777")}});
        database.insert(QStringLiteral("Usuário"),
                        {{QStringLiteral("código"), 5}, {QStringLiteral("controle"), QStringLiteral("777")}});
        database.insert(QStringLiteral("Usuário"),
                        {{QStringLiteral("código"), 6}, {QStringLiteral("controle"), QStringLiteral("888")}});
        // Members 20 and 21 share one birth date and differ only in when their plans end, and 21's
        // plan ends later. The birth-date lookup is expected to pick 21.
        database.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 20},
                                                   {QStringLiteral("DataNasc"), QStringLiteral("1990-07-05")},
                                                   {QStringLiteral("vctoPlano"), QStringLiteral("2026-01-10")}});
        database.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 21},
                                                   {QStringLiteral("DataNasc"), QStringLiteral("1990-07-05")},
                                                   {QStringLiteral("vctoPlano"), QStringLiteral("2026-05-10")}});
        // Every status line is kept in order, so tests can compare whole sequences, look up a
        // neighbouring line or check the last one.
        QObject::connect(&driver, &devices::Device::statusText, [this](const QString &line) { statuses << line; });
    }

    void writeSettings(const QStringList &extra)
    {
        // The whole ini is rewritten on each call, so a setting passed in an earlier call is
        // dropped unless it is passed again.
        folder.writeIni(QStringList{QStringLiteral("[Geral]"),
                                    turnstiles::key::TupaPassword.name() + QLatin1Char('=') + Password,
                                    turnstiles::key::TupaLibrary.name() + QLatin1Char('=') + fakes::TupaPeer::file()}
                        + extra);
    }

    // Started and connected; the connection's calls are forgotten.
    bool connected()
    {
        driver.start();
        // Waits up to five seconds. A false result lets the caller fail through ASSERT_TRUE
        // instead of hanging.
        if (!QTest::qWaitFor([this] { return driver.state() == devices::Device::State::Online; }, 5000))
            return false;
        // The connection's calls are cleared so that later journal checks see only what the test
        // caused.
        standIn.reset();
        return true;
    }

    // The turnstile asks; when this returns the request got its answer.
    void request(const QByteArray &number)
    {
        // Answers are counted before the request, so the wait ends on a new answer rather than on
        // one left over from an earlier request.
        const int before = standIn.count(QStringLiteral("RespondeSolicitacao"));
        standIn.request(number);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return standIn.count(QStringLiteral("RespondeSolicitacao")) > before; }, 5000));
    }

    // The decision releases: the dispatch's lines go to the driver, which learns it released.
    void releasing()
    {
        // Replaces the default decision. A test that calls this expects an answer with operation 3
        // and the fitted lines upper-cased and padded to 16 characters, and no denial.
        decision = [this] {
            devices::ReleaseRequest release;
            release.displayLines =
                handoff::ReleaseDispatch::fittedDisplayLines({QStringLiteral("Ana"), QStringLiteral("Aluno")});
            driver.release(release);
            // Tells the pin box that this driver released. AnAllowedAccessGetsTheReleaseAnswerOnly
            // expects nothing but the release answer to follow.
            pinBox.noteRelease({&driver});
        };
    }

    testing_support::StationFolder folder;
    testing_support::TestDatabase database;
    fakes::TupaPeer standIn;
    testing_support::RecordingScreen screen;
    handoff_testing::Journal journal;
    handoff_testing::FakeContext context{journal};
    // The pin box writes the decided code here, for example A00012 for member 12.
    QLineEdit txtSenha;
    QStringList decided;
    // By default the decision does nothing. The driver then answers with whatever display lines
    // the context holds.
    std::function<void()> decision = [] {};
    // While this is true, the pin box's deciding query reports a decision in progress.
    bool deciding = false;
    // Members are built in declaration order, so txtSenha and screen exist before the pin box, and
    // the pin box and context exist before the driver. The callback records the code first and
    // then runs the current decision.
    handoff::PinBox pinBox{{&txtSenha, {}, nullptr}, screen, [this] {
                               decided << txtSenha.text();
                               decision();
                           }};
    // Runs during member initialisation, right after pinBox is built and before driver, so the
    // deciding query is in place before the driver can ask for a decision.
    const bool decidingQuerySet = [this] {
        pinBox.setDecidingQuery([this] { return deciding; });
        return true;
    }();
    TupaDriver driver{{screen, pinBox, context}, {10, 20, 500, 500}};
    QStringList statuses;
};

// The expected sequence is: create the component, register events, start the log file in the
// station folder, add device 0001, then connect with the password upper-cased. The status line
// masks the password with asterisks.
TEST_F(TupaDriverTest, ConnectsDeviceOneWithThePasswordUpperCasedAndNeverShown)
{
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return driver.state() == devices::Device::State::Online; }, 5000));
    const QStringList calls = standIn.journal();
    ASSERT_EQ(calls.size(), 5);
    EXPECT_EQ(calls[0], QStringLiteral("ComunicadorCria()"));
    EXPECT_EQ(calls[1], QStringLiteral("ComunicadorRegistraEventos()"));
    EXPECT_EQ(calls[2], QStringLiteral("IniciaLog(\"%1\")").arg(folder.file(QStringLiteral("Log.txt"))));
    EXPECT_EQ(calls[3], QStringLiteral("Adiciona(\"0001\", \"\", 0)"));
    EXPECT_EQ(calls[4], QStringLiteral("Conecta(0, \"TP7304\")"));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Iniciando componente tupã..."),
                                     QStringLiteral("Procurando catraca tupã {******} ..."),
                                     QStringLiteral("Status conexão catraca tupã {0 OK} IDX = 0")}));
    EXPECT_EQ(driver.indiceCatracaTupa(), 0);
}

// Two scripted Conecta results of 7 make the third attempt the first one to succeed. Only Conecta
// is repeated; the component is created once. In every status and error line, the password must
// not appear in either case.
TEST_F(TupaDriverTest, ARefusedConnectionIsTriedAgain)
{
    standIn.script("Conecta", 7);
    standIn.script("Conecta", 7);
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return driver.state() == devices::Device::State::Online; }, 5000));
    EXPECT_EQ(standIn.count(QStringLiteral("Conecta")), 3);
    EXPECT_EQ(standIn.count(QStringLiteral("ComunicadorCria")), 1);
    EXPECT_EQ(statuses.count(QStringLiteral("Status conexão catraca tupã {7 FALHA}, nova tentativa..")), 2);
    for (const QString &line : statuses + folder.errorLog())
        EXPECT_FALSE(line.contains(Password, Qt::CaseInsensitive)) << line.toStdString();
}

// Adiciona answering 1 ends the attempt in Failed without any Conecta. The short wait leaves room
// for a retry to appear, if one were made.
TEST_F(TupaDriverTest, ADeviceNotInTheListEndsTheAttempts)
{
    standIn.script("Adiciona", 1);
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return driver.state() == devices::Device::State::Failed; }, 5000));
    QTest::qWait(60);
    EXPECT_EQ(statuses.last(), QStringLiteral("Erro na conexão tupã {-1}"));
    EXPECT_EQ(standIn.count(QStringLiteral("Conecta")), 0);
    EXPECT_EQ(standIn.count(QStringLiteral("Adiciona")), 1);
}

// Number 777 belongs to both member 12 and staff 5, and the member is handed over as A00012.
// Number 888 belongs only to staff 6, which is handed over as U00006.
TEST_F(TupaDriverTest, ARequestIsLookedUpMemberFirstAndHandedOver)
{
    ASSERT_TRUE(connected());
    request("777");
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00012")});
    EXPECT_TRUE(statuses.contains(QStringLiteral("Matrícula recebida {777}")));
    request("888");
    EXPECT_EQ(decided.last(), QStringLiteral("U00006"));
}

// Off, a number that is no card gets the not-found answer as it came; on, it may be a birth
// date, the member whose plan ends last.
TEST_F(TupaDriverTest, ANumberNobodyCarriesIsABirthDateOnlyWhenTheSettingSaysSo)
{
    // An empty decided means the decision must not run. An empty answer means the journal and
    // screen are not checked.
    const struct
    {
        const char *name;
        const char *setting;
        QByteArray number;
        QString decided;
        QString answer;
    } cases[] = {
        {"setting off", nullptr, "50790", {}, respond(0, QStringLiteral("50790"), QStringLiteral("Nao encontrado"))},
        {"setting on", "SIM", "50790", QStringLiteral("A00021"), {}},
        {"on, nobody born that day",
         "SIM",
         "060790",
         {},
         respond(0, QStringLiteral("060790"), QStringLiteral("Nao encontrado"))},
        {"on, no date", "SIM", "999999", {}, respond(0, QStringLiteral("999999"), QStringLiteral("Nao encontrado"))},
    };
    // The driver connects once, and each case then rewrites the ini. The expected results rely on
    // the birth-date setting being read again for each request.
    ASSERT_TRUE(connected());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString &key = turnstiles::key::TupaBirthDate.name();
        writeSettings(c.setting ? QStringList{key + QLatin1Char('=') + QLatin1String(c.setting)} : QStringList{});
        decided.clear();
        standIn.reset();
        request(c.number);
        EXPECT_EQ(decided, c.decided.isEmpty() ? QStringList{} : QStringList{c.decided});
        // Only the not-found cases check the answer. The number is repeated as the first line, and
        // the screen shows it in braces.
        if (!c.answer.isEmpty()) {
            EXPECT_EQ(standIn.journal(), QStringList{c.answer});
            EXPECT_EQ(screen.shown,
                      QStringLiteral("MATRÍCULA NÃO ENCONTRADA\r\n{%1}").arg(QString::fromLatin1(c.number)));
        }
    }
}

// Upper-cased, with accents dropped and padded to 16 characters: Jocão becomes JOCAO. A kind as
// the second line, in any case, is expected to become NAO AUTORIZADO. No lines give ACESSO and NAO
// PERMITIDO, and any other second line is shown upper-cased.
TEST_F(TupaDriverTest, TheDenialAnswerShowsTheDecisionsLines)
{
    const struct
    {
        const char *name;
        handoff::ReleaseContext::DisplayLines lines;
        QString answer;
    } cases[] = {
        {"the kind alone",
         {QStringLiteral("Jocão"), QStringLiteral("aLuNo")},
         respond(0, QStringLiteral("JOCAO           "), QStringLiteral("NAO AUTORIZADO  "))},
        {"the staff kind",
         {QStringLiteral("Fernanda"), QStringLiteral("Usuário")},
         respond(0, QStringLiteral("FERNANDA        "), QStringLiteral("NAO AUTORIZADO  "))},
        {"no lines", {}, respond(0, QStringLiteral("ACESSO          "), QStringLiteral("NAO PERMITIDO   "))},
        {"a reason",
         {QStringLiteral("Ana"), QStringLiteral("Plano vencido")},
         respond(0, QStringLiteral("ANA             "), QStringLiteral("PLANO VENCIDO   "))},
    };
    ASSERT_TRUE(connected());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference works because request() returns only after the answer, inside
        // this iteration.
        decision = [&] { context.catraca = c.lines; };
        standIn.reset();
        request("777");
        EXPECT_EQ(standIn.journal(), QStringList{c.answer});
    }
}

TEST_F(TupaDriverTest, AnAllowedAccessGetsTheReleaseAnswerOnly)
{
    ASSERT_TRUE(connected());
    releasing();
    request("777");
    // The short wait lets any further call reach the journal, so the check shows that the release
    // answer is the only one.
    QTest::qWait(30);
    EXPECT_EQ(standIn.journal(),
              QStringList{respond(3, QStringLiteral("ANA             "), QStringLiteral("ALUNO           "))});
}

TEST_F(TupaDriverTest, ARequestDuringAnotherDecisionIsDeniedWithoutDeciding)
{
    ASSERT_TRUE(connected());
    // With a decision already under way, the request is expected to be denied without calling the
    // decision. The context's lines set here must stay untouched, and exactly one error line must
    // be logged.
    deciding = true;
    context.catraca = {QStringLiteral("Outra"), QStringLiteral("Pessoa")};
    request("777");
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(standIn.journal(),
              QStringList{respond(0, QStringLiteral("ACESSO          "), QStringLiteral("NAO PERMITIDO   "))});
    EXPECT_EQ(context.catraca[0], QStringLiteral("Outra"));
    EXPECT_EQ(folder.errorLog().size(), 1);
}

TEST_F(TupaDriverTest, AFailingLookUpStillAnswersTheRequest)
{
    ASSERT_TRUE(connected());
    // Closing the database makes the lookup fail. The turnstile must still get the plain denial,
    // and an error must be logged.
    core::Database::close();
    request("777");
    EXPECT_EQ(standIn.journal(),
              QStringList{respond(0, QStringLiteral("ACESSO          "), QStringLiteral("NAO PERMITIDO   "))});
    EXPECT_FALSE(folder.errorLog().isEmpty());
}

TEST_F(TupaDriverTest, ADisconnectionCreatesTheComponentAnewAndConnects)
{
    ASSERT_TRUE(connected());
    // A disconnection is expected to free and recreate the component, register events again and
    // connect once more. The status lines show the restart right after the disconnection notice.
    standIn.disconnect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("Conecta")) == 1; }, 5000));
    EXPECT_EQ(statuses.at(statuses.indexOf(QStringLiteral("Catraca desconectada, nova tentativa..")) + 1),
              QStringLiteral("Iniciando componente tupã..."));
    EXPECT_EQ(standIn.journal().mid(0, 3),
              (QStringList{QStringLiteral("ComunicadorLibera()"), QStringLiteral("ComunicadorCria()"),
                           QStringLiteral("ComunicadorRegistraEventos()")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return driver.state() == devices::Device::State::Online; }, 5000));
}

TEST_F(TupaDriverTest, ExceptionsOnlyChangeTheStatusAndStatusEventsNothing)
{
    ASSERT_TRUE(connected());
    // Neither the exception nor the status event may lead to a call on the component. The state
    // stays Online, and only the status line changes.
    standIn.exception("ESocketError", "porta fechada");
    standIn.status();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return statuses.last() == QStringLiteral("Falha: ESocketError | porta fechada"); }, 5000));
    // A short wait, so a late call would show up in the journal.
    QTest::qWait(20);
    EXPECT_TRUE(standIn.journal().isEmpty());
    EXPECT_EQ(driver.state(), devices::Device::State::Online);
}

TEST_F(TupaDriverTest, AManualReleaseUsesLiberaManualAndTheShutdownReleasesTheComponent)
{
    ASSERT_TRUE(connected());
    // A manual release goes through LiberaManual with operation 3 and the fitted default lines.
    // Stopping then frees the component and leaves the driver Off.
    devices::ReleaseRequest manual;
    manual.manual = true;
    manual.displayLines = handoff::ReleaseDispatch::fittedDisplayLines({});
    driver.release(manual);
    driver.stop();
    EXPECT_EQ(standIn.journal(),
              (QStringList{QStringLiteral("LiberaManual(0, 3, \"ACESSO          \", \"LIBERADO        \", 5)"),
                           QStringLiteral("ComunicadorLibera()")}));
    EXPECT_EQ(driver.state(), devices::Device::State::Off);
}

} // namespace
