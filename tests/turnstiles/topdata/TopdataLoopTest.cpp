#include "turnstiles/topdata/TopdataFixture.h"

#include "core/Clock.h"
#include "core/files/IniFile.h"
#include "core/window/MainWindow.h"
#include "turnstiles/topdata/TopdataKeys.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <ctime>

using core::Clock;
using topdata_testing::TopdataDriver;
using turnstiles::EstadoInner;

namespace {

// The journal a set-up leaves when it gets as far as opening the port, in order. Later checks
// slice it off with mid(SetUpCalls.size()). A port refused after being asked for leaves exactly
// this list.
const QStringList SetUpCalls = {QStringLiteral("DefinirTipoConexao(1)"), QStringLiteral("DefinirPadraoCartao(1)"),
                                QStringLiteral("FecharPortaComunicacao()"),
                                QStringLiteral("AbrirPortaComunicacao(3570)")};

// Empty on purpose: it only gives the TEST_F tests their own suite name over the shared fixture.
class TopdataLoop : public topdata_testing::TopdataFixture
{
};

TEST_F(TopdataLoop, SetUpOpensThePortInOrderAndTheLoopConnectsToTheInner)
{
    standIn.firmware(6, 0);
    ASSERT_TRUE(start());
    // Before any pass, the command button is hidden and the not-connected banner is shown.
    EXPECT_TRUE(command1.isHidden());
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.text(), QStringLiteral("*** CATRACA NÃO CONECTADA OU AGUARDANDO EVENTO ***"));
    EXPECT_EQ(standIn.journal(), SetUpCalls);

    // One pass does the whole connection: clock, firmware version, then the biometric module's
    // model and version, each asked for and then received.
    step();
    EXPECT_EQ(standIn.journal().mid(SetUpCalls.size()),
              (QStringList{QStringLiteral("ReceberRelogio(1)"), QStringLiteral("ReceberVersaoFirmware(1)"),
                           QStringLiteral("SolicitarModeloBio(1)"), QStringLiteral("ReceberModeloBio(1, 0)"),
                           QStringLiteral("SolicitarVersaoBio(1)"), QStringLiteral("ReceberVersaoBio(1, 0)")}));
    // Equality with Clock::now() holds because the test clock stays still between the pass and
    // this check. The 6 given to firmware() comes back as Modelo.
    EXPECT_EQ(inner().Estado, EstadoInner::EnviarConfiguracoesOnline);
    EXPECT_EQ(inner().Tentativas, 0);
    EXPECT_EQ(inner().Modelo, 6);
    EXPECT_FALSE(inner().InnerAcesso);
    EXPECT_EQ(inner().TempoUltimaComunicacao, Clock::now());
    EXPECT_EQ(driver->state(), devices::Device::State::Online);
}

// A biometric module that never replies holds the connection up only for the model query's
// two bounded waits; an Inner Acesso is marked so.
TEST_F(TopdataLoop, TheModelQueryWaitsABoundedTimeForTheBiometricModule)
{
    standIn.firmware(14, 1, -1);
    ASSERT_TRUE(start());
    QElapsedTimer clock;
    clock.start();
    step();
    // Finishing in under a second with at least two receives of each query shows each query is
    // retried, but only within a short bound.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_GE(standIn.count(QStringLiteral("ReceberModeloBio")), 2);
    EXPECT_GE(standIn.count(QStringLiteral("ReceberVersaoBio")), 2);
    EXPECT_EQ(inner().Estado, EstadoInner::EnviarConfiguracoesOnline);
    EXPECT_TRUE(inner().InnerAcesso);
}

// Only "H", "AH" and "BI" in any case set the Inner up; anything else says so and leaves it off.
TEST_F(TopdataLoop, TheReleaseDirectionMustBeOneOfThree)
{
    const struct
    {
        const char *direction;
        bool starts;
    } cases[] = {{"ah", true}, {"H", true}, {"Bi", true}, {"", false}, {"HA", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction);
        driver.reset();
        standIn.reset();
        screen.messages.clear();
        writeSettings({QStringLiteral("Sentido de liberação (H/AH/BI)=") + QString::fromUtf8(c.direction)});
        EXPECT_EQ(start(), c.starts);
        // The banner shows either way, because the set-up puts it up before it checks the
        // direction.
        EXPECT_FALSE(banner.isHidden());
        if (c.starts) {
            EXPECT_TRUE(screen.messages.isEmpty());
            continue;
        }
        ASSERT_EQ(screen.messages.size(), 1);
        EXPECT_EQ(screen.messages[0].text,
                  QStringLiteral("O campo sentido de liberação (H/AH/BI) não está configurado corretamente."));
        EXPECT_TRUE(screen.messages[0].noDevice);
        // A bad direction fails before any library call, so nothing is journaled and the device is
        // Failed.
        EXPECT_TRUE(standIn.journal().isEmpty());
        EXPECT_EQ(driver->state(), devices::Device::State::Failed);
    }
}

// The Inner cannot be served: one message, no retry; the station goes on.
TEST_F(TopdataLoop, AMissingLibraryOrFunctionOrARefusedPortStopsTheSetUp)
{
    const struct
    {
        const char *name;
        QString file;
        bool refusePort;
        QString cause;
    } cases[] = {
        {"missing file", folder.file(QStringLiteral("libAusente.so")), false,
         QStringLiteral("libAusente.so não encontrada")},
        {"missing function", fakes::TopdataPeer::fileWithoutPing(), false, QStringLiteral("função PingOnLine ausente")},
        {"refused port", fakes::TopdataPeer::file(), true, QStringLiteral("a porta 3570 não abriu (2)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        standIn.reset();
        screen.messages.clear();
        writeSettings({turnstiles::key::TopdataLibrary.name() + QLatin1Char('=') + c.file});
        if (c.refusePort)
            standIn.script("AbrirPortaComunicacao", 2);

        make(1);
        driver->start();
        // Here the set-up ends on its own time, so the test waits for Failed and then 20 ms more
        // so that any second message or retry would show up before the count.
        ASSERT_TRUE(QTest::qWaitFor([this] { return driver->state() == devices::Device::State::Failed; }, 5000));
        QTest::qWait(20);

        ASSERT_EQ(screen.messages.size(), 1);
        EXPECT_EQ(screen.messages[0].text, QStringLiteral("Falha na comunicação TOP DATA TCP-IP"));
        EXPECT_TRUE(statusLine().contains(c.cause)) << statusLine().toStdString();
        EXPECT_FALSE(driver->loopRunning());
        // Only the refused port got as far as the library. The missing file and the missing
        // function leave an empty journal.
        EXPECT_EQ(standIn.journal(), c.refusePort ? SetUpCalls : QStringList());
    }
}

// The library file is a setting; without it the program folder's libEasyInner.so is loaded.
TEST_F(TopdataLoop, WithoutTheSettingTheLibraryIsLookedForInTheProgramFolder)
{
    // An empty value counts as no setting.
    writeSettings({turnstiles::key::TopdataLibrary.name() + QStringLiteral("=")});
    make();
    driver->start();
    // The error names the full path inside the test's program folder.
    EXPECT_EQ(driver->errorString(),
              QStringLiteral("biblioteca %1 não encontrada").arg(folder.file(QStringLiteral("libEasyInner.so"))));
}

// Four failed tests in state 0, then one test every 10 seconds in state 12.
TEST_F(TopdataLoop, AnInnerThatNeverAnswersIsTestedEveryTenSeconds)
{
    standIn.drop(true);
    ASSERT_TRUE(start(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return inner().Estado == EstadoInner::Reconectar; }, 5000));
    // With every call dropped, the connection is tried four times, Tentativas reaches 4, and the
    // device stays Connecting rather than Failed.
    EXPECT_EQ(standIn.count(QStringLiteral("ReceberRelogio")), 4);
    EXPECT_EQ(inner().Tentativas, 4);
    EXPECT_EQ(driver->state(), devices::Device::State::Connecting);

    // Nine seconds after the last try nothing is sent. At the tenth second exactly one more clock
    // read goes out, and Tentativas goes on to 5 while staying in Reconectar.
    Clock::advance(9);
    QTest::qWait(50);
    EXPECT_EQ(standIn.count(QStringLiteral("ReceberRelogio")), 4);
    Clock::advance(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("ReceberRelogio")) == 5; }, 5000));
    EXPECT_EQ(statusLine(), QStringLiteral("Inner 1 reconectando ..."));
    // The extra 50 ms shows that the tenth second brings one try, not a burst.
    QTest::qWait(50);
    EXPECT_EQ(standIn.count(QStringLiteral("ReceberRelogio")), 5);
    EXPECT_EQ(inner().Estado, EstadoInner::Reconectar);
    EXPECT_EQ(inner().Tentativas, 5);
}

// A reconnect sends only the clock read and goes straight to online configuration. The firmware
// and biometric queries of the first connect are skipped, and Tentativas drops from 5 to 0.
TEST_F(TopdataLoop, AReconnectedInnerIsConfiguredAgainWithoutAskingItsModel)
{
    ASSERT_TRUE(start());
    from(EstadoInner::Reconectar);
    inner().Tentativas = 5;
    inner().TempoUltimaComunicacao = Clock::now().addSecs(-10);
    step();
    EXPECT_EQ(standIn.journal(), QStringList{QStringLiteral("ReceberRelogio(1)")});
    EXPECT_EQ(inner().Estado, EstadoInner::EnviarConfiguracoesOnline);
    EXPECT_EQ(inner().Tentativas, 0);
}

// A ping that answers resumes the saved state, Tentativas untouched; four failures in a row
// reconnect.
TEST_F(TopdataLoop, APingResumesTheSavedStateOrCountsItsFailure)
{
    ASSERT_TRUE(start());
    from(EstadoInner::PingOnline);
    inner().EstadoSalvo = EstadoInner::Polling;
    inner().Tentativas = 2;
    // The clock moves 5 s first, so the stamp check below shows a successful ping refreshes
    // TempoUltimaComunicacao.
    Clock::advance(5);
    step();
    EXPECT_EQ(standIn.journal(), QStringList{QStringLiteral("PingOnLine(1)")});
    EXPECT_EQ(statusLine(), QStringLiteral("Inner 1 ping online ..."));
    EXPECT_EQ(inner().Estado, EstadoInner::Polling);
    EXPECT_EQ(inner().Tentativas, 2);
    EXPECT_EQ(inner().TempoUltimaComunicacao, Clock::now());

    from(EstadoInner::PingOnline);
    inner().Tentativas = 0;
    // The next four pings return 1. Failures one to three stay in PingOnline with Tentativas 1, 2,
    // 3, and the fourth goes to Reconectar.
    standIn.scriptTimes("PingOnLine", 1, 4);
    steps(3);
    EXPECT_EQ(inner().Estado, EstadoInner::PingOnline);
    EXPECT_EQ(inner().Tentativas, 3);
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::Reconectar);
    EXPECT_EQ(standIn.count(QStringLiteral("PingOnLine")), 4);
}

TEST_F(TopdataLoop, ACallPastItsBoundCountsAsAFailure)
{
    ASSERT_TRUE(start(StepMode, 300));
    from(EstadoInner::Conectar);
    // The clock read is held for 60 s, yet the pass returns well before that and counts one failed
    // attempt while staying in Conectar. wake() lets the held call end before teardown.
    standIn.delay("ReceberRelogio", 60000);
    QElapsedTimer clock;
    clock.start();
    step();
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(inner().Estado, EstadoInner::Conectar);
    EXPECT_EQ(inner().Tentativas, 1);
    standIn.wake();
}

// While a call hangs, a 20 ms timer of the window keeps its pace.
TEST_F(TopdataLoop, TheWindowStaysResponsiveWhileTheInnerHangs)
{
    standIn.delay("ReceberRelogio", 60000);
    ASSERT_TRUE(start(1, 300));
    QTimer tick;
    QElapsedTimer sinceLast;
    qint64 longestGap = 0;
    // The largest gap between ticks of a 20 ms timer stays under 100 ms while a clock read hangs,
    // so the Inner's calls do not hold up the window's event loop.
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceLast.restart()); });
    sinceLast.start();
    tick.start(20);
    QTest::qWait(400);
    EXPECT_GE(standIn.count(QStringLiteral("ReceberRelogio")), 1);
    EXPECT_LT(longestGap, 100);
    standIn.wake();
}

// Waiting states do not spin: an idle loop costs little processor time.
TEST_F(TopdataLoop, AnIdleLoopDoesNotSpin)
{
    ASSERT_TRUE(start(10));
    from(EstadoInner::Reconectar);
    inner().TempoUltimaComunicacao = Clock::now();
    const std::clock_t before = std::clock();
    QTest::qWait(300);
    // std::clock counts processor time, so a loop that busy-waited would use close to the 300 ms
    // of wall time instead of staying under 150 ms.
    const double cpuMs = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    EXPECT_LT(cpuMs, 150.0);
    EXPECT_TRUE(standIn.journal().isEmpty());
}

TEST_F(TopdataLoop, PararInnerStopsTheLoopAndClosesThePortOnce)
{
    ASSERT_TRUE(start(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return inner().Estado == EstadoInner::Polling; }, 5000));
    // After stop, the test makes the unload's close itself. The close must then appear exactly
    // twice, and 30 ms later the journal must be unchanged, so the stopped loop makes no further
    // calls.
    driver->stop();
    EXPECT_FALSE(driver->loopRunning());
    driver->FecharPortaComunicacao(); // the unload's own close
    const QStringList calls = standIn.journal();
    EXPECT_EQ(calls.last(), QStringLiteral("FecharPortaComunicacao()"));
    EXPECT_EQ(calls.count(QStringLiteral("FecharPortaComunicacao()")), 2); // the set-up's and this one
    QTest::qWait(30);
    EXPECT_EQ(standIn.journal(), calls);
}

// A close behind a hanging call is waited for a bounded time; the window goes on.
TEST_F(TopdataLoop, PararInnerBehindAHangingCallWaitsABoundedTime)
{
    standIn.delay("ReceberRelogio", 60000);
    // closeWaitMs bounds how long stop waits for the worker held in the 60 s call. stop must
    // return within a second.
    closeWaitMs = 200;
    ASSERT_TRUE(start(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("ReceberRelogio")) == 1; }, 5000));
    QElapsedTimer clock;
    clock.start();
    driver->stop();
    EXPECT_LT(clock.elapsed(), 1000);
    standIn.wake();
    QTest::qWait(200); // the worker left in the call ends before the program does
}

// An error a state lets out ends the loop with its number and text; the port stays open.
TEST_F(TopdataLoop, AnErrorInAStateEndsTheLoop)
{
    ASSERT_TRUE(start());
    // State 22 has no entry in the table. runPass runs one pass, which ends the loop with a
    // message holding the error's number and text and makes no call, not even a close.
    from(EstadoInner(22));
    driver->runPass();
    EXPECT_FALSE(driver->loopRunning());
    ASSERT_FALSE(screen.messages.isEmpty());
    EXPECT_EQ(screen.messages.last().text,
              QStringLiteral("Falha na comunicação TOP DATA TCP-IP 5 Estado fora da tabela"));
    EXPECT_TRUE(standIn.journal().isEmpty());
    EXPECT_EQ(driver->state(), devices::Device::State::Failed);
}

// The banner is read whole in the main window at the common screen sizes.
TEST_F(TopdataLoop, TheBannerFitsItsLabelInTheMainWindow)
{
    writeSettings({QStringLiteral("Sentido de liberação (H/AH/BI)=")}); // the set-up stops after the banner
    // For each screen size a real main window is built, and its label replaces the fixture's
    // banner label before make(), so the driver writes into that label. The text must fit by its
    // font advance and by the size hint. The driver is reset so each size gets a new one.
    for (const QSize screenSize : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(screenSize.width()).arg(screenSize.height()).toStdString());
        core::MainWindow window(QRect(QPoint(0, 0), screenSize));
        QLabel *label = window.lblApenasUsuarios();
        bannerLabel = label;
        make();
        driver->start();
        EXPECT_EQ(label->text(), TopdataDriver::Banner);
        EXPECT_TRUE(label->isVisibleTo(&window));
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(label->sizeHint().width(), label->width());
        driver.reset();
    }
}

TEST_F(TopdataLoop, TheBannerShowsWhileTheInnerIsNotPolling)
{
    make();
    // TimerPOOL_Timer reads the InfoExtra label. The banner is hidden only while that label tells
    // of polling, and the upper-case line hides it too, so the match ignores case.
    for (const auto &[line, shown] : {std::pair{QStringLiteral("Inner 1 estado de polling..."), false},
                                      std::pair{QStringLiteral("Inner 1 ping online ..."), true},
                                      std::pair{QStringLiteral("INNER 1 ESTADO DE POLLING"), false}}) {
        screen.setLabel(core::Screen::Label::InfoExtra, line);
        driver->TimerPOOL_Timer();
        EXPECT_EQ(!banner.isHidden(), shown) << line.toStdString();
    }
}

} // namespace
