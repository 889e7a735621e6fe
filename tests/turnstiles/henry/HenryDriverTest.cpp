#include "turnstiles/henry/HenryDriver.h"

#include "core/settings/ConfigStore.h"
#include "core/log/Errors.h"
#include "core/files/IniFile.h"
#include "fakes/henry/HenryPeer.h"
#include "handoff/PinBox.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"
#include "turnstiles/TurnstileTesting.h"
#include "turnstiles/henry/HenryKeys.h"

#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSet>
#include <gtest/gtest.h>
#include <optional>

using fakes::HenryPeer;
using turnstiles::HenryDriver;
using namespace turnstiles_testing;

namespace {

const QString LogHenry = QStringLiteral("LogHenry260310100000.ini");

QByteArray event(const QByteArray &number)
{
    return HenryPeer::frame("01+REON+000+0]" + number + "]");
}

// The Henry driver on a loopback controller over a database with a few people. The decision
// records the code handed over and lets in the people of letIn as the release dispatch does:
// the driver sends its release and the hand-off learns it.
class HenryDriverTest : public ::testing::Test
{
protected:
    HenryDriverTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"), turnstiles::key::HenryAddress.name() + QStringLiteral("=127.0.0.1"),
                         turnstiles::key::HenryPort.name() + QStringLiteral("=%1").arg(peer.port())});
        db.insert(QStringLiteral("alunos"), {{"Codigo", 5}, {"controle", "123"}});
        db.insert(QStringLiteral("alunos"), {{"Codigo", 7}, {"senha", "001234"}});
        db.insert(QStringLiteral("Usuário"), {{"código", 8}, {"senha", "000042"}});
        pinBox.setDecidingQuery([this] { return deciding; });
        QObject::connect(&henry, &devices::Device::statusText, [this](const QString &text) { status = text; });
        QObject::connect(&henry, &devices::Device::errorOccurred, [this](const QString &text) { errors << text; });
    }
    ~HenryDriverTest() override { henry.stop(); }

    void decide()
    {
        const QScopedValueRollback decidingNow(deciding, true);
        decided << box.text();
        if (duringDecision)
            duringDecision();
        if (letIn.contains(box.text())) {
            henry.release({});
            pinBox.noteRelease({&henry});
        }
    }

    // The clock passes the bound of the frame still arriving, and its timer wakes the driver.
    void partialFrameBoundPasses()
    {
        core::Clock::advance(HenryDriver::PartialFrameMs / 1000);
        fire(henry.partialFrameTimer());
    }

    void connectPeer()
    {
        henry.start();
        ASSERT_TRUE(peer.waitForConnections(1));
        ASSERT_TRUE(QTest::qWaitFor([this] { return henry.state() == devices::Device::State::Online; }));
    }

    // Sends bytes and waits for the answer of the given size.
    void exchange(const QByteArray &bytes, qsizetype answer)
    {
        peer.clearReceived();
        peer.send(bytes);
        EXPECT_TRUE(peer.waitForReceived(answer));
        settle();
    }

    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    testing_support::RecordingScreen screen;
    QLineEdit box;
    QStringList decided;
    bool deciding = false; // what the station's decision answers
    QSet<QString> letIn;
    std::function<void()> duringDecision;
    handoff::PinBox pinBox{{&box, {}, nullptr}, screen, [this] { decide(); }};
    HenryPeer peer;
    HenryDriver henry{{pinBox, screen, LogHenry}};
    QString status;
    QStringList errors;
};

TEST_F(HenryDriverTest, EachEventIsAnsweredByItsOutcome)
{
    connectPeer();
    EXPECT_EQ(status, QStringLiteral("Conectado a 127.0.0.1 henry 8x"));
    letIn = {QStringLiteral("A00005")};
    const struct
    {
        const char *name;
        QByteArray frame;
        QStringList decided;
        QByteArray answer;
        QString message;
        QString status;
    } cases[] = {
        {"let in: the release only", event("123"), {"A00005"}, HenryPeer::releaseFrame(), {}, {}},
        {"refused: the deny only", event("1234"), {"A00007"}, HenryPeer::denyFrame(), {}, {}},
        {"by PIN, six digits", event("42"), {"U00008"}, HenryPeer::denyFrame(), {}, {}},
        {"nobody: the message and the deny",
         event("987"),
         {},
         HenryPeer::denyFrame(),
         "CONTROLE *87 OU SENHA *87 NÃO ENCONTRADO.",
         {}},
        {"form 1 refused says so",
         HenryPeer::frame("01+REON+00+0]1234]"),
         {"A00007"},
         HenryPeer::denyFrame(),
         {},
         "Acesso negado"},
        {"no number: nothing", HenryPeer::frame("01+REON+000+1]30]"), {}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        screen.messages.clear();
        status.clear();
        peer.clearReceived();

        peer.send(c.frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !status.isEmpty(); }));
        EXPECT_TRUE(c.answer.isEmpty() || peer.waitForReceived(c.answer.size()));
        settle();

        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(peer.received(), c.answer);
        EXPECT_EQ(screen.messages.isEmpty() ? QString() : screen.messages.last().text, c.message);
        if (!c.status.isEmpty()) {
            EXPECT_EQ(status, c.status);
        }
    }
}

TEST_F(HenryDriverTest, FramesAreTakenWholeHoweverTheyArrive)
{
    connectPeer();
    letIn = {QStringLiteral("A00005")};

    // Two from one read: the first is decided, the second refused as it waits its turn, after
    // the first's answer: the controller matches answers by their order.
    exchange(event("123") + event("1234"), HenryPeer::denyFrame().size() + HenryPeer::releaseFrame().size());
    EXPECT_EQ(decided, QStringList{"A00005"});
    EXPECT_EQ(peer.received(), HenryPeer::releaseFrame() + HenryPeer::denyFrame());
    core::Clock::advance(1);

    // Split over three reads: one event.
    decided.clear();
    const QByteArray split = event("123");
    peer.clearReceived();
    for (const QByteArray &piece : {split.left(2), split.mid(2, 9), split.mid(11)}) {
        peer.send(piece);
        QTest::qWait(20);
    }
    ASSERT_TRUE(peer.waitForReceived(HenryPeer::releaseFrame().size()));
    EXPECT_EQ(decided, QStringList{"A00005"});
    EXPECT_FALSE(henry.partialFrameTimer().isActive());

    // A frame whose rest never comes is dropped after its wait; what follows is read afresh.
    decided.clear();
    peer.send(split.left(6));
    ASSERT_TRUE(QTest::qWaitFor([this] { return henry.partialFrameTimer().isActive(); }));
    EXPECT_EQ(henry.partialFrameTimer().interval(), HenryDriver::PartialFrameMs);
    partialFrameBoundPasses();
    core::Clock::advance(1);
    exchange(split.mid(6) + event("1234"), HenryPeer::denyFrame().size());
    EXPECT_EQ(decided, QStringList{"A00007"});
    EXPECT_EQ(peer.received(), HenryPeer::denyFrame());
    const QStringList log = folder.errorLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(
        log[1].contains(QStringLiteral("Recebido da catraca henry 8x e descartado: quadro incompleto (6 bytes)")));
    EXPECT_TRUE(log[2].contains(QStringLiteral("descartado: bytes fora de um quadro")));

    // A false header that waits in vain hides no frame behind it: only the header is dropped.
    decided.clear();
    core::Clock::advance(1);
    peer.send(QByteArray::fromHex("020001") + split.left(6));
    ASSERT_TRUE(QTest::qWaitFor([this] { return henry.partialFrameTimer().isActive(); }));
    partialFrameBoundPasses();
    EXPECT_TRUE(henry.partialFrameTimer().isActive()) << "the frame behind waits on its own bound";
    exchange(split.mid(6), HenryPeer::releaseFrame().size());
    EXPECT_EQ(decided, QStringList{"A00005"});
    EXPECT_TRUE(folder.errorLog().last().contains(QStringLiteral("descartado: quadro incompleto (3 bytes)")));
}

// Reading one write takes the station its time: the frame cut at the end of a read waits its
// bound from the last byte read, so a wake-up that comes before the clock has passed the bound
// since then drops nothing, and the rest, already on its way, completes the frame.
TEST_F(HenryDriverTest, AFramesBoundCountsFromTheLastByteReadNotWhileTheWriteIsTaken)
{
    connectPeer();
    letIn = {QStringLiteral("A00005")};
    // Each frame taken costs the station a second of its clock.
    QObject::connect(&henry, &devices::Device::statusText, [] { core::Clock::advance(1); });
    const QByteArray cut = event("123");
    peer.send(event("1234") + event("987") + event("986") + cut.left(12));
    ASSERT_TRUE(QTest::qWaitFor([this] { return henry.partialFrameTimer().isActive(); }));
    fire(henry.partialFrameTimer());
    EXPECT_TRUE(henry.partialFrameTimer().isActive()) << "the frame waits on";

    exchange(cut.mid(12), 3 * HenryPeer::denyFrame().size() + HenryPeer::releaseFrame().size());
    EXPECT_EQ(decided, (QStringList{"A00007", "A00005"}));
    EXPECT_EQ(peer.received().right(HenryPeer::releaseFrame().size()), HenryPeer::releaseFrame());
    EXPECT_TRUE(folder.errorLog().filter(QStringLiteral("descartado")).isEmpty()) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(henry.partialFrameTimer().isActive());
}

// The controller's check byte and closing byte are its own: its frames are read whatever they
// hold, and a run of frames that differ from the station's rule is logged once.
TEST_F(HenryDriverTest, AFrameWithTheControllersOwnCheckIsReadAndTheRunLoggedOnce)
{
    connectPeer();
    letIn = {QStringLiteral("A00005")};
    const QByteArray ownCheck = HenryPeer::frame("01+REON+000+0]123]", '\x00');
    const QByteArray unclosed = HenryPeer::frame("01+REON+000+0]1234]").chopped(1);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *decided;
        QByteArray answer;
        qsizetype logged;
    } cases[] = {
        {"another check byte", ownCheck, "A00005", HenryPeer::releaseFrame(), 1},
        {"no 0x03 and a frame after it: one line for the run", unclosed + HenryPeer::frame("01+REON+000+1]30]", '\x7F'),
         "A00007", HenryPeer::denyFrame(), 0},
        {"as the station's rule, the run ends", event("1234"), "A00007", HenryPeer::denyFrame(), 0},
        {"another check byte again", ownCheck, "A00005", HenryPeer::releaseFrame(), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core::Clock::advance(2); // a line a second reaches the error log
        decided.clear();
        const qsizetype logged = folder.errorLog().size();
        exchange(c.bytes, c.answer.size());
        EXPECT_EQ(decided, QStringList{QLatin1String(c.decided)});
        EXPECT_EQ(peer.received(), c.answer);
        EXPECT_EQ(folder.errorLog().size(), logged + c.logged);
    }
    EXPECT_TRUE(folder.errorLog().first().contains(
        QStringLiteral("Quadro da catraca henry 8x lido apesar de: byte de verificação diferente do calculado")));
}

TEST_F(HenryDriverTest, EveryFrameIsLoggedMaskedTwoInASecondBoth)
{
    screen.logVisible = true;
    connectPeer();
    exchange(event("1234") + event("99"), 2 * HenryPeer::denyFrame().size());

    const core::IniFile log(folder.file(LogHenry));
    EXPECT_EQ(log.value(QStringLiteral("LOG"), QStringLiteral("260310100000")).value_or(QString()),
              QStringLiteral("*+REON+***+*]****]"));
    EXPECT_EQ(log.value(QStringLiteral("LOG"), QStringLiteral("260310100000 #2")).value_or(QString()),
              QStringLiteral("*+REON+***+*]**]"));
    EXPECT_EQ(screen.log1.mid(0, 2), (QStringList{"(POS 2) NUMERO = **", "*+REON+***+*]**]"}));
    EXPECT_FALSE(screen.log1.join(QLatin1Char('|')).contains(QStringLiteral("1234")));
    EXPECT_EQ(status, QStringLiteral("10/03/2026 10:00:00 {*+REON+***+*]**]}"));
}

TEST_F(HenryDriverTest, AnEventDuringAnotherSourcesDecisionIsDeniedAndNotHandedOver)
{
    connectPeer();
    duringDecision = [this] {
        duringDecision = nullptr;
        peer.send(event("123"));
        EXPECT_TRUE(peer.waitForReceived(HenryPeer::denyFrame().size()));
    };
    pinBox.handOver(QStringLiteral("U00008"));

    EXPECT_EQ(decided, QStringList{"U00008"});
    EXPECT_EQ(peer.received(), HenryPeer::denyFrame());
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog()[0].contains(QStringLiteral("outra decisão em andamento")));
}

// The controller is heard while its own frame is decided: a frame then is refused, never
// decided late, and its denial follows the release of the frame before it; one that comes once
// that release is out (the member window open) is refused at once. The next one is decided.
TEST_F(HenryDriverTest, AnEventArrivingDuringItsOwnDecisionIsRefusedAfterItsAnswer)
{
    connectPeer();
    letIn = {QStringLiteral("A00005")};
    duringDecision = [this] {
        duringDecision = nullptr;
        peer.send(event("1234"));
        EXPECT_TRUE(QTest::qWaitFor([this] { return folder.errorLog().size() == 1; }));
        settle();
        EXPECT_TRUE(peer.received().isEmpty());
    };
    exchange(event("123"), HenryPeer::denyFrame().size() + HenryPeer::releaseFrame().size());
    EXPECT_EQ(decided, QStringList{"A00005"});
    EXPECT_EQ(peer.received(), HenryPeer::releaseFrame() + HenryPeer::denyFrame());
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog()[0].contains(QStringLiteral("outra decisão em andamento")));

    exchange(event("1234"), HenryPeer::denyFrame().size());
    EXPECT_EQ(decided, (QStringList{"A00005", "A00007"}));
}

// A controller whose length is one more than its data puts the frame's own 0x03 where the check
// byte belongs: the frame is read up to it at once, or once its bound has passed when that 0x03
// is the check byte its length would make.
TEST_F(HenryDriverTest, AFrameWhoseLengthIsOneMoreThanItsDataIsReadUpToItsOwnEnd)
{
    db.insert(QStringLiteral("alunos"), {{"Codigo", 9}, {"controle", "12345"}});
    connectPeer();
    letIn = {QStringLiteral("A00009")};
    const QByteArray lengthPlusOne = HenryPeer::frame("01+REON+000+0]12345]", std::nullopt, 21);
    ASSERT_EQ(lengthPlusOne.left(3), QByteArray::fromHex("021500"));
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool waits;
        QByteArray answers;
    } cases[] = {
        {"alone", lengthPlusOne, false, HenryPeer::releaseFrame()},
        {"a frame right behind it", lengthPlusOne + event("1234"), false,
         HenryPeer::releaseFrame() + HenryPeer::denyFrame()},
        {"its 0x03 the check byte by its length", HenryPeer::frame("01+REON+000+0]12345]AY").chopped(1), true,
         HenryPeer::releaseFrame()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        peer.clearReceived();
        peer.send(c.bytes);
        if (c.waits) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return henry.partialFrameTimer().isActive(); }));
            partialFrameBoundPasses();
        }
        ASSERT_TRUE(peer.waitForReceived(c.answers.size()));
        settle();
        EXPECT_EQ(decided, QStringList{"A00009"});
        EXPECT_EQ(peer.received(), c.answers);
        EXPECT_FALSE(henry.partialFrameTimer().isActive());
    }
}

TEST_F(HenryDriverTest, ANumberBeyondEighteenDigitsIsAnErrorAndADeny)
{
    connectPeer();
    exchange(HenryPeer::frame("01+REON+000+0]12345678901234567890"), HenryPeer::denyFrame().size());

    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(peer.received(), HenryPeer::denyFrame());
    ASSERT_FALSE(screen.messages.isEmpty());
    EXPECT_EQ(screen.messages.last().text,
              QStringLiteral("ERRO LINHA 0 : 6 Estouro: número com mais de 18 dígitos em WinsockHenry"));
}

TEST_F(HenryDriverTest, ALostConnectionIsTriedAgainAfterAPauseAndLoggedOnce)
{
    connectPeer();
    peer.refuseConnections();
    peer.drop();
    ASSERT_TRUE(QTest::qWaitFor([this] { return henry.state() == devices::Device::State::Offline; }));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Erro henry 8x 10/03/2026 10:00:00 : 1 - "))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("{127.0.0.1:%1} (chaves \"IP da catraca Henry 8x\" e ").arg(peer.port())))
        << status.toStdString();
    EXPECT_TRUE(henry.reconnectTimer().isActive());
    EXPECT_EQ(henry.reconnectTimer().interval(), HenryDriver::ReconnectMs);

    // Refused twice more: one error reported for the whole run.
    for (int attempt = 0; attempt < 2; ++attempt) {
        fire(henry.reconnectTimer());
        ASSERT_TRUE(QTest::qWaitFor([this] { return henry.reconnectTimer().isActive(); }));
    }
    EXPECT_EQ(errors.size(), 1);

    ASSERT_TRUE(peer.listenAgain());
    fire(henry.reconnectTimer());
    ASSERT_TRUE(peer.waitForConnections(2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return henry.state() == devices::Device::State::Online; }));
    EXPECT_EQ(status, QStringLiteral("Conectado a 127.0.0.1 henry 8x"));
}

TEST_F(HenryDriverTest, AConnectUnansweredInTimeFailsAndAStoppedDriverTriesNoMore)
{
    henry.start();
    EXPECT_EQ(henry.link().connectTimer().interval(), turnstiles::TcpLink::ConnectTimeoutMs);
    fire(henry.link().connectTimer());
    EXPECT_EQ(henry.state(), devices::Device::State::Offline);
    EXPECT_TRUE(status.contains(QStringLiteral(" : 5 - sem resposta em 5000 ms {127.0.0.1:"))) << status.toStdString();
    EXPECT_TRUE(henry.reconnectTimer().isActive());

    fire(henry.reconnectTimer());
    ASSERT_TRUE(peer.waitForConnections(1));
    henry.stop();
    EXPECT_EQ(henry.state(), devices::Device::State::Off);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !peer.connected(); }));
    settle();
    EXPECT_FALSE(henry.reconnectTimer().isActive());
}

TEST_F(HenryDriverTest, TheReleaseSendsTheConfiguredCommandAndSaysWhenItCannot)
{
    // The release dispatch logs the failed step; the status line says it.
    const QString failure = QStringLiteral("liberação não chegou à catraca henry 8x: desconectada");
    EXPECT_THROW(henry.release({}), core::StationError);
    EXPECT_EQ(status, failure);
    EXPECT_TRUE(errors.isEmpty());

    connectPeer();
    core::GravaIni(core::GeneralSection, turnstiles::key::HenryReleaseCommand.name(), QStringLiteral("aa 0B"));
    henry.release({});
    ASSERT_TRUE(peer.waitForReceived(2));
    EXPECT_EQ(peer.received(), QByteArray::fromHex("aa0b"));
}

// A person identified at the controller is released on the connection her frame came on: once
// that one is gone, the release goes on no other, not even the one that replaced it.
TEST_F(HenryDriverTest, AReleaseKeepsToTheConnectionItsFrameCameOn)
{
    connectPeer();
    letIn = {QStringLiteral("A00005")};
    duringDecision = [this] {
        peer.drop();
        ASSERT_TRUE(QTest::qWaitFor([this] { return henry.state() == devices::Device::State::Offline; }));
        fire(henry.reconnectTimer());
        ASSERT_TRUE(peer.waitForConnections(2));
        ASSERT_TRUE(QTest::qWaitFor([this] { return henry.state() == devices::Device::State::Online; }));
        peer.clearReceived();
    };
    peer.send(event("123"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !decided.isEmpty(); }));
    settle();
    EXPECT_EQ(status, QStringLiteral("liberação não chegou à catraca henry 8x: a conexão em que ela pediu a "
                                     "liberação caiu"));
    EXPECT_FALSE(peer.received().contains(HenryPeer::releaseFrame()));
}

} // namespace
