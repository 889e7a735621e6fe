/*
 * Tests the Toletus turnstile driver against a loopback peer. Connection attempts are driven by
 * firing the driver's timers by hand, and their progress shows on a connection panel. Fingerprint
 * and typed-number blocks are read and handed to the decision, with traces that hide typed digits.
 * Releases go out through the release dispatch, and one that cannot reach the turnstile leaves the
 * parity file untouched. A one-shot hook run inside the decision lets tests make blocks or
 * releases happen while a decision is in progress.
 */
#include "turnstiles/toletus/ToletusDriver.h"

#include "core/settings/ConfigStore.h"
#include "core/window/ConnectionPanel.h"
#include "fakes/toletus/ToletusPeer.h"
#include "handoff/ParityFile.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseFakes.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"
#include "turnstiles/AttemptCounter.h"
#include "turnstiles/TurnstileTesting.h"
#include "turnstiles/toletus/ToletusKeys.h"

#include <QLineEdit>
#include <QScopedValueRollback>
#include <gtest/gtest.h>

using core::ConnectionPanel;
using fakes::ToletusPeer;
using handoff::ParityFile;
using turnstiles::ToletusDriver;
using namespace turnstiles_testing;

namespace {

// The Toletus driver on a loopback turnstile, its attempts at second 45 with the offset key 10,
// over a database with a few people. The decision records the code handed over; releases go
// through the release dispatch, which reads the direction from the day's parity file.
class ToletusDriverTest : public ::testing::Test
{
protected:
    ToletusDriverTest()
    {
        // Port offset 10 and the entry and exit commands that releases send, 01 02 and 01 03.
        folder.writeIni({QStringLiteral("[Geral]"),
                         turnstiles::key::ToletusAddress.name() + QStringLiteral("=127.0.0.1"),
                         turnstiles::key::ToletusPortOffset.name() + QStringLiteral("=10"),
                         turnstiles::key::ToletusEntryCommand.name() + QStringLiteral("=01 02"),
                         turnstiles::key::ToletusExitCommand.name() + QStringLiteral("=01 03")});
        db.insert(QStringLiteral("alunos"), {{"Codigo", 7}, {"controle", "300"}});
        db.insert(QStringLiteral("alunos"), {{"Codigo", 9}, {"senha", "001234"}});
        db.insert(QStringLiteral("Usuário"), {{"código", 8}, {"senha", "000042"}});
        // The driver asks the box whether a decision is running; the answer is the fixture's
        // deciding flag, which decide sets.
        pinBox.setDecidingQuery([this] { return deciding; });
        dispatch.plug(handoff::DeviceFamily::Toletus, &toletus);
        QObject::connect(&toletus, &devices::Device::statusText, [this](const QString &text) { status = text; });
        QObject::connect(&toletus, &devices::Device::errorOccurred, [this](const QString &text) { errors << text; });
    }
    // Stops the driver's timers and connection before the fixture's members are destroyed.
    ~ToletusDriverTest() override { toletus.stop(); }

    void decide()
    {
        // deciding stays true for the whole decision, including the hook, so blocks read meanwhile
        // are refused.
        const QScopedValueRollback decidingNow(deciding, true);
        decided << box.text();
        if (duringDecision)
            std::exchange(duringDecision, nullptr)();
    }

    void connectPeer()
    {
        toletus.start();
        // Firing the attempt timer by hand starts the attempt now instead of after its delay.
        fire(toletus.timerToletus());
        ASSERT_TRUE(peer.waitForConnections(1));
        ASSERT_TRUE(QTest::qWaitFor([this] { return toletus.state() == devices::Device::State::Online; }));
    }

    // The fixed time's second, 45, is part of the local port an attempt binds.
    testing_support::StationFolder folder{QDateTime(QDate(2026, 3, 10), QTime(10, 0, 45))};
    testing_support::TestDatabase db;
    testing_support::RecordingScreen screen;
    handoff_testing::Journal journal;
    handoff_testing::FakeContext context{journal};
    handoff_testing::FakeSerialLine line{QStringLiteral("MSComm1"), journal};
    handoff::ReleaseTimers timers;
    handoff::SerialPulse pulse{handoff::SerialTurnstileSettings::read(), {&line, nullptr, nullptr}, timers, context};
    handoff::ReleaseDispatch dispatch{{}, context, screen, timers, pulse};
    QLineEdit box;
    QStringList decided;
    bool deciding = false; // what the station's decision answers
    std::function<void()> duringDecision;
    handoff::PinBox pinBox{{&box, {}, nullptr}, screen, [this] { decide(); }};
    ConnectionPanel panel{QStringLiteral("Toletus"), box.font()};
    turnstiles::AttemptCounter attempts;
    ToletusPeer peer;
    const quint16 localPort = ToletusPeer::freePort(); // the attempts' local port: the base, 45 and 10
    // The base is localPort minus 55, so the base plus second 45 plus offset 10 gives localPort.
    ToletusDriver toletus{{pinBox, screen, context, panel, attempts}, {peer.port(), quint16(localPort - 55)}};
    QString status;
    QStringList errors;
};

TEST_F(ToletusDriverTest, AnAttemptShowsOnThePanelAndComesFromItsLocalPort)
{
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.count(), QStringLiteral("#0"));
    EXPECT_EQ(panel.details(), QStringLiteral("Iniciando conexão com a catraca"));
    toletus.start();
    // start only arms the attempt timer; no connection is made until it fires.
    EXPECT_EQ(toletus.timerToletus().interval(), ToletusDriver::AttemptDelayMs);
    EXPECT_TRUE(toletus.timerToletus().isActive());
    EXPECT_TRUE(peer.clientPorts().isEmpty());

    screen.logVisible = true;
    fire(toletus.timerToletus());
    const QString endpoint = QStringLiteral("127.0.0.1 : %1").arg(localPort);
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.count(), QStringLiteral("#1"));
    EXPECT_EQ(panel.status(), QStringLiteral("Conectando catraca toletus ... {%1}, aguarde...").arg(endpoint));
    EXPECT_EQ(panel.headerColour(), ConnectionPanel::Connecting);
    EXPECT_TRUE(panel.attemptRunning());

    ASSERT_TRUE(peer.waitForConnections(1));
    EXPECT_EQ(peer.clientPorts(), QList<quint16>{localPort});
    ASSERT_TRUE(QTest::qWaitFor([this] { return toletus.state() == devices::Device::State::Online; }));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(screen.label(core::Screen::Label::Tempo),
              QStringLiteral("Conectado a catraca toletus {%1}").arg(endpoint));
    EXPECT_EQ(screen.log1.value(0),
              QStringLiteral("10/03/2026 10:00:45**** CONECTADO A CATRACA TOLETUS {%1} ").arg(endpoint));
}

TEST_F(ToletusDriverTest, AFailedAttemptWaitsTwoSecondsAndTheAttemptTimerOneMore)
{
    peer.refuseConnections();
    toletus.start();
    fire(toletus.timerToletus());
    // After a refusal the failure pause runs and the attempt timer is stopped; the status counts
    // the pause plus the attempt delay.
    ASSERT_TRUE(QTest::qWaitFor([this] { return toletus.failurePause().isActive(); }));
    EXPECT_EQ(toletus.failurePause().interval(), ToletusDriver::FailurePauseMs);
    EXPECT_FALSE(toletus.timerToletus().isActive());
    EXPECT_EQ(panel.headerColour(), ConnectionPanel::Failed);
    EXPECT_FALSE(panel.attemptRunning());
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.details(), QStringLiteral("Falha na conexão com a catraca toletus: 0 - connection refused"));
    EXPECT_EQ(panel.status(),
              QStringLiteral("Falha na conexão com a catraca toletus, tentando nova conexão em 3 segundos..."));
    EXPECT_EQ(toletus.state(), devices::Device::State::Offline);

    // Ending the pause re-arms the attempt timer rather than trying at once.
    fire(toletus.failurePause());
    EXPECT_TRUE(toletus.timerToletus().isActive());
    // The Tecnibra turnstile counts its attempts on the same counter; a key that is not a
    // number adds nothing.
    attempts.next();
    // An offset that is not a number adds nothing, so the port becomes the base plus 45, that is
    // localPort minus 10.
    core::GravaIni(core::GeneralSection, turnstiles::key::ToletusPortOffset.name(), QStringLiteral("dez"));
    QString attempt; // the panel as the attempt starts; a refusal may come at once
    // The panel is read when the attempt starts, because a refusal can change it before fire
    // returns.
    QObject::connect(&toletus, &devices::Device::stateChanged, [&](devices::Device::State state) {
        if (state == devices::Device::State::Connecting)
            attempt = panel.count() + QLatin1Char(' ') + panel.status();
    });
    fire(toletus.timerToletus());
    EXPECT_EQ(attempt,
              QStringLiteral("#3 Conectando catraca toletus ... {127.0.0.1 : %1}, aguarde...").arg(localPort - 10));
    ASSERT_TRUE(QTest::qWaitFor([this] { return toletus.failurePause().isActive(); }));
    // Repeated failures raise a single error, not one per attempt.
    EXPECT_EQ(errors.size(), 1); // one error for the run of failures
}

TEST_F(ToletusDriverTest, EachBlockIsReadAndItsPersonHandedOver)
{
    connectPeer();
    screen.logVisible = true;
    const struct
    {
        const char *name;
        QList<QByteArray> pieces; // each a write of its own
        qsizetype traces;
        QStringList decided;
        QString message;
        QString status;
    } cases[] = {
        {"a fingerprint", {ToletusPeer::fingerprint(300)}, 4, {"A00007"}, {}, "Catraca toletus ... biometria {300}"},
        {"a typed PIN split over reads", {"S12", "34\r"}, 3, {"A00009"}, {}, "Catraca toletus ... senha {**34}"},
        {"a fingerprint split after its head",
         {ToletusPeer::fingerprint(300).left(4), ToletusPeer::fingerprint(300).mid(4)},
         4,
         {"A00007"},
         {},
         "Catraca toletus ... biometria {300}"},
        {"not recognised, then a fingerprint at once",
         {ToletusPeer::notRecognised(), ToletusPeer::fingerprint(300)},
         7,
         {"A00007"},
         "DIGITAL NÃO RECONHECIDA",
         "Catraca toletus ... biometria {300}"},
        {"both in one read",
         {ToletusPeer::notRecognised() + ToletusPeer::fingerprint(300)},
         7,
         {"A00007"},
         "DIGITAL NÃO RECONHECIDA",
         "Catraca toletus ... biometria {300}"},
        {"a fingerprint not recognised", {ToletusPeer::notRecognised()}, 3, {}, "DIGITAL NÃO RECONHECIDA", {}},
        {"a fingerprint of nobody",
         {ToletusPeer::fingerprint(301)},
         4,
         {},
         "CONTROLE 301 NÃO ENCONTRADO.",
         "Catraca toletus ... biometria {301}"},
        {"a typed number of nobody",
         {ToletusPeer::typed("9876")},
         3,
         {},
         "CONTROLE **76 OU SENHA **76 NÃO ENCONTRADO.",
         "Catraca toletus ... senha {**76}"},
        {"twenty digits",
         {ToletusPeer::typed("12345678901234567890")},
         3,
         {},
         "Erro 6 Estouro: número com mais de 18 dígitos na linha 540 em TCPToletus.DataArrivel",
         "Erro 6 Estouro: número com mais de 18 dígitos na linha 540 em TCPToletus.DataArrivel"},
        {"fingerprint 0", {ToletusPeer::fingerprint(0)}, 4, {}, {}, "Catraca toletus ... biometria {0}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        screen.messages.clear();
        screen.log1.clear();
        status.clear();

        for (const QByteArray &piece : c.pieces) {
            peer.send(piece);
            QTest::qWait(20);
        }
        // The block is done once its traces are written; processEvents then lets the queued
        // decision run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.log1.size() >= c.traces; }));
        QCoreApplication::processEvents(); // the decision's turn

        EXPECT_EQ(screen.log1.size(), c.traces);
        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(screen.messages.isEmpty() ? QString() : screen.messages.first().text, c.message);
        EXPECT_EQ(status, c.status);
    }
    // log1 still holds the last case, fingerprint 0, and its first trace shows fields 4 and 2 of
    // that block.
    EXPECT_EQ(screen.log1.value(0), QStringLiteral("BIOMETRIA 0|3")); // the last case's fields 4 and 2
    // A block beyond its bound is dropped whole.
    screen.log1.clear();
    const qsizetype logged = folder.errorLog().size();
    // MaxBlockBytes digits plus the block's framing pass the 1024 bound, so the whole block is
    // dropped with an error log entry and no traces.
    peer.send(ToletusPeer::typed(QByteArray(ToletusDriver::MaxBlockBytes, '1')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.errorLog().size() > logged; }));
    EXPECT_TRUE(folder.errorLog().last().contains(QStringLiteral("acima de 1024, descartado")));
    // Lets pending events run, so any late trace would show in log1.
    settle();
    EXPECT_TRUE(screen.log1.isEmpty());
    // The traces never show a typed number.
    peer.send(ToletusPeer::typed("1234"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen.log1.size() >= 3; }));
    EXPECT_EQ(screen.log1.value(1), QStringLiteral("*** TOLETUS 53|**|**"));
    EXPECT_FALSE(screen.log1.join(QLatin1Char('|')).contains(QStringLiteral("1234")));
}

TEST_F(ToletusDriverTest, ABlockDuringADecisionIsNotHandedOver)
{
    connectPeer();
    // Runs inside the decision for U00008. The wait starts a nested event loop, so the driver
    // reads the fingerprint while deciding is true.
    duringDecision = [this] {
        peer.send(ToletusPeer::fingerprint(300));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !folder.errorLog().isEmpty(); }));
    };
    pinBox.handOver(QStringLiteral("U00008"));

    EXPECT_EQ(decided, QStringList{"U00008"});
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog()[0].contains(QStringLiteral("outra decisão em andamento")));
}

TEST_F(ToletusDriverTest, ReleasesAlternateEntryAndExitPerPersonAndDay)
{
    connectPeer();
    // The dispatch releases for the person in context.codigo.
    context.codigo = QStringLiteral("A00123");
    const struct
    {
        QDate day;
        QByteArray sent;
        QString status;
        QString stored;
    } steps[] = {
        {QDate(2026, 3, 10), QByteArray::fromHex("0102"), "A00123 - liberou entrada", "SIM"},
        {QDate(2026, 3, 10), QByteArray::fromHex("0103"), "A00123 - liberou saída", ""},
        {QDate(2026, 3, 10), QByteArray::fromHex("0102"), "A00123 - liberou entrada", "SIM"},
        {QDate(2026, 3, 11), QByteArray::fromHex("0102"), "A00123 - liberou entrada", "SIM"},
    };
    for (const auto &step : steps) {
        core::Clock::setFixed(QDateTime(step.day, QTime(10, 0)));
        peer.clearReceived();
        dispatch.LiberaAcesso({}, false);
        ASSERT_TRUE(peer.waitForReceived(2));
        EXPECT_EQ(peer.received(), step.sent);
        EXPECT_EQ(status, step.status);
        EXPECT_EQ(core::LeIni(ParityFile::Section, QStringLiteral("A00123"), ParityFile(step.day).path()), step.stored);
    }

    // A release without a person is the AVULSO passage.
    context.codigo.clear();
    // With no person, the dispatch sets the code to AVULSO and records it in today's file.
    dispatch.LiberaAcesso({}, false);
    EXPECT_EQ(context.codigo, QStringLiteral("AVULSO"));
    EXPECT_EQ(status, QStringLiteral("AVULSO - liberou entrada"));
    EXPECT_TRUE(ParityFile::today().isInside(QStringLiteral("AVULSO")));
}

TEST_F(ToletusDriverTest, ACommandThatCannotGoOutLeavesTheParityFileAsItWas)
{
    context.codigo = QStringLiteral("A00123");
    // No connection was made, so the entry command cannot be sent.
    dispatch.LiberaAcesso({}, false);

    const QString failure = QStringLiteral("A00123 - entrada não chegou à catraca toletus: desconectada");
    EXPECT_EQ(status, failure);
    EXPECT_TRUE(folder.errorLog().join(QString()).contains(failure));
    EXPECT_FALSE(ParityFile::today().isInside(QStringLiteral("A00123")));
    // No key at all is written, not even an empty one.
    EXPECT_TRUE(core::IniFile(ParityFile::today().path()).keys(ParityFile::Section).isEmpty());
}

TEST_F(ToletusDriverTest, AStoppedDriverClosesAndTriesNoMore)
{
    connectPeer();
    toletus.stop();
    EXPECT_EQ(toletus.state(), devices::Device::State::Off);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !peer.connected(); }));
    // Lets pending events run so a late timer would show as active.
    settle();
    EXPECT_FALSE(toletus.timerToletus().isActive());
    EXPECT_FALSE(toletus.failurePause().isActive());
}

// Away for many attempts, each from the same local port, a member refused meanwhile: once the
// turnstile is back it is dialled again and the next member's command reaches it, hers alone.
TEST_F(ToletusDriverTest, AfterALongOutageTheNextMemberIsLetIn)
{
    // Short intervals let five failed attempts happen quickly.
    toletus.failurePause().setInterval(10);
    toletus.timerToletus().setInterval(10);
    connectPeer();
    int failures = 0;
    QObject::connect(&toletus.link(), &turnstiles::TcpLink::failed, [&] { ++failures; });
    peer.refuseConnections();
    // The peer refuses new connections and drops the live one, so every attempt fails until it
    // listens again.
    peer.drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures >= 5; }));
    context.codigo = QStringLiteral("A00123");
    dispatch.LiberaAcesso({}, false);
    EXPECT_EQ(status, QStringLiteral("A00123 - entrada não chegou à catraca toletus: desconectada"));

    ASSERT_TRUE(peer.listenAgain());
    ASSERT_TRUE(peer.waitForConnections(2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return toletus.state() == devices::Device::State::Online; }));
    // Both connections come from the same local port, since the second and offset used for the
    // port did not change.
    EXPECT_EQ(peer.clientPorts(), (QList<quint16>{localPort, localPort}));
    // The decision releases for whoever the box decided, through the same dispatch.
    duringDecision = [this] {
        context.codigo = box.text();
        dispatch.LiberaAcesso({}, false);
    };
    peer.send(ToletusPeer::typed("1234"));
    ASSERT_TRUE(peer.waitForReceived(2));
    settle();
    EXPECT_EQ(decided, QStringList{"A00009"});
    // Only A00009's entry command arrives; the earlier failed release for A00123 left nothing
    // queued and nothing stored.
    EXPECT_EQ(peer.received(), QByteArray::fromHex("0102"));
    EXPECT_EQ(status, QStringLiteral("A00009 - liberou entrada"));
    EXPECT_FALSE(ParityFile::today().isInside(QStringLiteral("A00123")));
}

} // namespace
