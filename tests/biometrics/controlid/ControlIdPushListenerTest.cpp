#include "biometrics/controlid/ControlIdPushListener.h"

#include "core/window/MainWindow.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "fakes/controlid/ControlIdPushPeer.h"
#include "handoff/PinBox.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QLineEdit>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

using biometrics::controlid::PushConnection;
using biometrics::controlid::PushListener;
using fakes::ControlIdPushPeer;

namespace {

const QByteArray KeepAlive = ControlIdPushPeer::post("/device_is_alive.fcgi", "{}");
const QByteArray OtherPage = ControlIdPushPeer::post("/session_is_valid.fcgi", "{}");

// The driver's side of a listener: nothing is under way, and an image is only counted.
class IdleOwner final : public biometrics::controlid::PushOwner
{
public:
    bool busy() const override { return false; }
    void decisionStarts() override {}
    void identifyImage(PushListener &, QPointer<PushConnection>, const QString &) override { ++images; }
    int requestBoundMs() const override { return boundMs; }

    int boundMs = 2000;
    int images = 0;
};

// One listener on a free port that hears the loopback terminal; nothing is decided here.
class ControlIdPushListenerTest : public ::testing::Test
{
protected:
    ControlIdPushListenerTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"), core::key::ControlIdAddress.name() + QStringLiteral("=127.0.0.1")});
        EXPECT_TRUE(listener.listen(0));
        EXPECT_TRUE(terminal.connectTo(listener.port()));
        EXPECT_TRUE(QTest::qWaitFor([this] { return listener.socketState() == 7; }));
    }

    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    QLineEdit box;
    QStringList decided;
    handoff::PinBox pinBox{{&box, {}, nullptr}, screen, [this] { decided << box.text(); }};
    core::SharedDatabase database;
    IdleOwner owner;
    PushListener listener{{owner, nullptr, pinBox, screen, database, {}, {}},
                          biometrics::controlid::TerminalProfile::main(),
                          core::key::ControlIdAddress};
    ControlIdPushPeer terminal;
};

// Requests are cut by their header and Content-Length however the bytes arrive, and each is
// answered in its order.
TEST_F(ControlIdPushListenerTest, RequestsAreCutByTheirHeaderAndLengthHoweverTheyArrive)
{
    const QByteArray blankLinesInBody = ControlIdPushPeer::post("/session_is_valid.fcgi", "a\r\n\r\nPOST /x\r\n\r\n");
    const struct
    {
        const char *name;
        QList<QByteArray> pieces;
        QByteArray answers;
    } cases[] = {
        {"one request split across three reads",
         {KeepAlive.left(7), KeepAlive.mid(7, 20), KeepAlive.mid(27)},
         biometrics::controlid::emptyAnswer()},
        {"two requests in one read",
         {KeepAlive + OtherPage},
         biometrics::controlid::emptyAnswer() + biometrics::controlid::emptyObjectAnswer()},
        {"a body that holds blank lines and a request line",
         {blankLinesInBody},
         biometrics::controlid::emptyObjectAnswer()},
        {"the split inside the body, the next request right behind it",
         {blankLinesInBody.left(blankLinesInBody.size() - 3), blankLinesInBody.right(3) + KeepAlive.left(10),
          KeepAlive.mid(10)},
         biometrics::controlid::emptyObjectAnswer() + biometrics::controlid::emptyAnswer()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        terminal.clearReceived();
        terminal.send(c.pieces);
        const int expected = int(c.answers.count("HTTP/1.1 200 OK"));
        ASSERT_TRUE(terminal.waitForAnswers(expected));
        QTest::qWait(20);
        EXPECT_EQ(terminal.received(), c.answers);
    }
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(owner.images, 0);
}

// A request that breaks the framing closes the connection unanswered and is logged; the
// listener takes the next connection.
TEST_F(ControlIdPushListenerTest, AMalformedRequestClosesTheConnectionAndIsLogged)
{
    terminal.send(QByteArray("POST /new_card.fcgi HTTP/1.1\r\nContent-Length: x\r\n\r\ncard_value=1"));
    EXPECT_TRUE(terminal.waitForClose());
    EXPECT_EQ(terminal.answers(), 0);
    EXPECT_EQ(folder.errorLines("TcpSockControl"), 1);
    EXPECT_TRUE(decided.isEmpty());

    ControlIdPushPeer next;
    ASSERT_TRUE(next.connectTo(listener.port()));
    next.send(KeepAlive);
    EXPECT_TRUE(next.waitForAnswers(1));
}

// Half a request is dropped with its connection once the request's bound has passed.
TEST_F(ControlIdPushListenerTest, HalfARequestIsDroppedAfterItsBound)
{
    owner.boundMs = 50;
    terminal.send(OtherPage.left(30));
    EXPECT_TRUE(terminal.waitForClose());
    EXPECT_EQ(terminal.answers(), 0);
}

// Connections opened together replace one another: each replaced one's identification gets the
// denial on its own connection, with a line in the error log, and only the latest is handed
// over. A replaced connection holding half a request drops it at the bound, logged.
TEST_F(ControlIdPushListenerTest, AReplacedConnectionsRequestsAreDeniedOrLogged)
{
    owner.boundMs = 300;
    terminal.send(OtherPage.left(30));
    constexpr int Together = 8;
    std::array<ControlIdPushPeer, Together> peers;
    for (int i = 0; i < Together; ++i) {
        const QByteArray code = "A0000" + QByteArray::number(i + 1);
        ASSERT_TRUE(peers[i].connectAndPost(listener.port(),
                                            ControlIdPushPeer::post("/new_user_identified.fcgi", "user_name=" + code)));
    }
    for (ControlIdPushPeer &peer : peers)
        EXPECT_TRUE(peer.waitForAnswers(1));
    QTest::qWait(50);
    for (int i = 0; i < Together - 1; ++i)
        EXPECT_EQ(peers[i].received(), biometrics::controlid::eventAnswer(3, biometrics::controlid::AcessoNegado)) << i;
    EXPECT_EQ(peers.back().answers(), 1);
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00008")});
    EXPECT_FALSE(folder.errorLog().filter(QStringLiteral("identificação recusada: conexão substituída")).isEmpty());

    EXPECT_TRUE(terminal.waitForClose());
    EXPECT_EQ(terminal.answers(), 0);
    EXPECT_FALSE(folder.errorLog().filter(QStringLiteral("requisição incompleta em 300 ms")).isEmpty());
    EXPECT_EQ(listener.socketState(), 7);
}

// A terminal's new connection says so on the screen only while the PIN box is empty: the digits
// a member is typing stay, and the PIN they finish is decided whole.
TEST(ControlIdPushListenerOnTheWindow, ANewConnectionKeepsThePinBeingTyped)
{
    testing_support::StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), core::key::ControlIdAddress.name() + QStringLiteral("=127.0.0.1")});
    core::MainWindow window;
    QStringList decided;
    handoff::PinBox pinBox{
        {window.txtSenha(), window.picAsteriscos(), window.statusLabel(core::Screen::Label::Leitor)},
        window,
        [&] { decided << window.txtSenha()->text(); }};
    pinBox.configure(false, true, 0);
    core::SharedDatabase database;
    IdleOwner owner;
    PushListener listener{{owner, nullptr, pinBox, window, database, {}, {}},
                          biometrics::controlid::TerminalProfile::main(),
                          core::key::ControlIdAddress};
    ASSERT_TRUE(listener.listen(0));
    window.show();
    window.txtSenha()->setFocus();

    const auto connectTerminal = [&](ControlIdPushPeer &terminal) {
        ASSERT_TRUE(terminal.connectTo(listener.port()));
        terminal.send(KeepAlive);
        ASSERT_TRUE(terminal.waitForAnswers(1));
    };
    ControlIdPushPeer first;
    connectTerminal(first);
    EXPECT_EQ(window.mensagem(), QStringLiteral("EQUIPAMENTO CONECTADO."));

    QTest::keyClicks(window.txtSenha(), QStringLiteral("000"));
    ControlIdPushPeer second;
    connectTerminal(second);
    EXPECT_EQ(window.pin(), QStringLiteral("000"));
    QTest::keyClicks(window.txtSenha(), QStringLiteral("001"));
    EXPECT_EQ(decided, QStringList{QStringLiteral("000001")});
}

} // namespace
