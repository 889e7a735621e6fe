/*
 * Runs IntelbrasDriver as the listening end for the controller's HTTP access-event posts, with
 * IntelbrasEventPeer connecting and posting, and fakes::IntelbrasPeer taking door commands, over a
 * test database of one member and one staff user. A post becomes a code handed to handoff::PinBox,
 * whose decision callback either releases through the driver or shows a denial, and the answer
 * document is compared byte for byte. Timers are fired by hand rather than waited on. listen()
 * must run before a post, since it starts the driver, runs its first tick and points its commands
 * at the CGI peer. The cases also cover split and chunked posts, HTTP-error refusals, stalled
 * connections, the sender address check, decisions already under way and a port that cannot be
 * listened on.
 */
#include "biometrics/intelbras/IntelbrasDriver.h"

#include "biometrics/intelbras/IntelbrasKeys.h"
#include "core/database/Database.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "core/Windows1252.h"
#include "fakes/intelbras/IntelbrasEventPeer.h"
#include "fakes/intelbras/IntelbrasPeer.h"
#include "handoff/PinBox.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using biometrics::intelbras::IntelbrasDriver;
using fakes::IntelbrasEventPeer;

namespace {

// The panel must show this password only as asterisks, which the first test checks against this
// value.
const QString ControllerPassword = QStringLiteral("s3nh@Forte");

// The document the driver sends when the member is released, compared byte for byte.
QByteArray allowed()
{
    return R"({ "message": "Acesso liberado", "code": "200", "auth": "true"})";
}

// The message is spliced in unescaped, so callers pass text already escaped and encoded the way
// the driver would send it.
QByteArray refused(const QByteArray &message)
{
    return R"({ "message": ")" + message + R"(", "code": "200", "auth": "false"})";
}

// Stops the timer first so it cannot tick again by itself, then emits timeout through the
// meta-object, so the tick runs now instead of after its interval.
void fire(QTimer &timer)
{
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
}

// The controller against the stand-in controller and CGI interface, people in a real database
// and a decision that notes what it was handed and releases through the controller when told to.
class IntelbrasDriverTest : public ::testing::Test
{
protected:
    IntelbrasDriverTest()
    {
        // The address and user written here reappear in the panel text of the first test, where
        // the password may appear only masked.
        biometrics::key::IntelbrasAddress.write(QStringLiteral("127.0.0.1"));
        biometrics::key::IntelbrasLocalPort.write(QStringLiteral("0"));
        biometrics::key::IntelbrasUser.write(QStringLiteral("admin"));
        biometrics::key::IntelbrasPassword.write(ControllerPassword);
        // Port 0 leaves the choice of port to the system, and serverPort() reads it back; the last
        // test calls listenOn(std::nullopt) so that the written setting is used instead.
        controller.listenOn(0);
        // Member 123 carries controle 100123 and staff user 1 carries 200001, so posts with those
        // ids are found by controle.
        database.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 123},
                                                   {QStringLiteral("Nome"), QStringLiteral("ANA")},
                                                   {QStringLiteral("controle"), QStringLiteral("100123")}});
        database.insert(QStringLiteral("Usuário"), {{QStringLiteral("código"), 1},
                                                    {QStringLiteral("Nome"), QStringLiteral("ANA")},
                                                    {QStringLiteral("controle"), QStringLiteral("200001")}});
        // Collects every status text the driver emits, such as the received id.
        QObject::connect(&controller, &devices::Device::statusText,
                         [this](const QString &text) { statusTexts << text; });
        screen.logVisible = true;
    }

    // Stops the driver while every member it refers to still exists.
    ~IntelbrasDriverTest() override { controller.stop(); }

    // Starts the driver and runs its first tick at once so it listens, then sends its commands to
    // the CGI peer rather than to the configured address.
    void listen()
    {
        controller.start();
        fire(controller.timerIntelbras());
        controller.commands().configure(
            {QStringLiteral("127.0.0.1:%1").arg(cgi.port()), QStringLiteral("admin"), ControllerPassword});
    }

    // The controller posts the access event and waits for the station to close the connection.
    QByteArray post(const QByteArray &userId, const QByteArray &userName)
    {
        return postBytes(IntelbrasEventPeer::post(IntelbrasEventPeer::accessEvent(userId, userName)));
    }

    // Each piece is a separate write, so the driver has to put a post back together across reads
    // before it can answer.
    QByteArray postBytes(const QList<QByteArray> &pieces)
    {
        IntelbrasEventPeer peer;
        EXPECT_TRUE(peer.connectTo(controller.serverPort()));
        peer.send(pieces);
        EXPECT_TRUE(peer.waitForClose());
        return peer.answerDocument();
    }

    QByteArray postBytes(const QByteArray &bytes) { return postBytes(QList<QByteArray>{bytes}); }

    QString controle(const QString &table, const QString &key, int code)
    {
        return core::queryValue(QStringLiteral("SELECT controle FROM %1 WHERE %2 = ?").arg(table, key), {code})
            .toString();
    }

    testing_support::StationFolder folder;
    testing_support::TestDatabase database;
    testing_support::RecordingScreen screen;
    fakes::IntelbrasPeer cgi{"admin", ControllerPassword.toUtf8()};
    QWidget panel;
    QLabel *panelStatus = new QLabel(&panel);
    QLineEdit txtSenha;
    // Each decision appends the code typed into the PIN box, e.g. A00123 for user id 100123.
    QStringList decided; // the box at each decision
    bool allow = false;
    QString denial = QStringLiteral("PLANO VENCIDO");
    std::function<void()> duringDecision; // once, after the release, as the member window comes
    // When allowed, the callback releases through the driver and notes the release on the box,
    // after which the post is answered as allowed with no door command; otherwise it shows the
    // denial, which becomes the refusal message.
    handoff::PinBox pinBox{{&txtSenha, {}, nullptr}, screen, [this] {
                               decided << txtSenha.text();
                               if (allow) {
                                   controller.release({});
                                   pinBox.noteRelease({&controller});
                                   if (duringDecision)
                                       std::exchange(duringDecision, nullptr)();
                               } else {
                                   screen.MostraMensagem(denial);
                               }
                           }};
    // Declared after pinBox and panelStatus because it is built from references to them; the box's
    // callback reaches controller only when called, after construction. The lambda counts each
    // time the face toolbar is shown.
    IntelbrasDriver controller{{pinBox, screen, {&panel, panelStatus, [this] { ++faceToolbarShown; }}},
                               {1000, 5000, 5000, {2000, 2000}}};
    QStringList statusTexts;
    int faceToolbarShown = 0;
};

TEST_F(IntelbrasDriverTest, TheFirstTickShowsThePanelWithoutThePasswordAndListens)
{
    controller.start();
    // The tests follow winsockState as numbers: 0 before the first tick and after stop, 2 while
    // listening, 7 with a peer connected, 9 after a failure to listen.
    EXPECT_EQ(controller.winsockState(), 0);
    EXPECT_EQ(faceToolbarShown, 1) << "the face toolbar shows as the controller starts";
    fire(controller.timerIntelbras());

    EXPECT_FALSE(panel.isHidden());
    const QString shown = panel.findChild<QLabel *>()->text();
    EXPECT_EQ(shown,
              QStringLiteral(
                  "Aguardando primeira interação com a catraca ip 127.0.0.1 porta 0 credenciais admin:**********"));
    // The password appears only as asterisks.
    EXPECT_FALSE(shown.contains(ControllerPassword));
    EXPECT_EQ(controller.winsockState(), 2);
    EXPECT_EQ(controller.state(), devices::Device::State::Online);

    IntelbrasEventPeer peer;
    ASSERT_TRUE(peer.connectTo(controller.serverPort()));
    // Connecting alone moves the driver to state 7, hides the panel and puts the connection notice
    // on the status label.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.winsockState() == 7; }));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_TRUE(
        screen.label(core::Screen::Label::Tempo).endsWith(QStringLiteral(" catraca intelbras solicitou conexão.")));

    controller.stop();
    EXPECT_EQ(controller.winsockState(), 0);
    EXPECT_TRUE(peer.waitForClose());
}

TEST_F(IntelbrasDriverTest, AReleasedMemberGetsOneAnswerFromTheRelease)
{
    listen();
    allow = true;

    // The box was handed A00123: the kind digit 1 of id 100123 turns back into the letter A,
    // followed by 00123.
    EXPECT_EQ(post("100123", "Ana"), allowed());
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
    EXPECT_TRUE(statusTexts.contains(QStringLiteral("10:00:00 ID recebido = 100123")));
    EXPECT_EQ(screen.label(core::Screen::Label::Tempo).left(19), QStringLiteral("10/03/2026 10:00:00"));
    ASSERT_FALSE(screen.log1.isEmpty());
    EXPECT_TRUE(screen.log1.first().contains(QStringLiteral("Data.UserID : 100123")));
    // The release answers the waiting post itself, so no door request reaches the CGI peer.
    EXPECT_TRUE(cgi.requestLines().isEmpty()); // no door command beside the answer
}

TEST_F(IntelbrasDriverTest, ARefusalIsAnsweredWithTheScreenMessage)
{
    listen();
    const struct
    {
        QString denial;
        QString message;
    } cases[] = {
        {QStringLiteral("PLANO VENCIDO"), QStringLiteral("PLANO VENCIDO")},
        {QStringLiteral("MATRÍCULA|TRANCADA"), QStringLiteral("MATRÍCULA\\\"TRANCADA")},
    };
    for (const auto &c : cases) {
        denial = c.denial;
        EXPECT_EQ(post("100123", "Ana"), refused(core::toWindows1252(c.message)));
    }
    EXPECT_EQ(decided.size(), 2);
}

TEST_F(IntelbrasDriverTest, PeopleAreFoundByControleOrByTheirName)
{
    // Members with no controle: one found only through an accent-tolerant name, one whose name
    // differs from a percent-sign search only at that sign, and two whose names fit the same
    // pattern.
    database.insert(QStringLiteral("alunos"),
                    {{QStringLiteral("Codigo"), 7}, {QStringLiteral("Nome"), QStringLiteral("ÂNA PAULA")}});
    database.insert(QStringLiteral("alunos"),
                    {{QStringLiteral("Codigo"), 8}, {QStringLiteral("Nome"), QStringLiteral("50X SILVA")}});
    database.insert(QStringLiteral("alunos"),
                    {{QStringLiteral("Codigo"), 9}, {QStringLiteral("Nome"), QStringLiteral("JOSE SOUZA")}});
    database.insert(QStringLiteral("alunos"),
                    {{QStringLiteral("Codigo"), 10}, {QStringLiteral("Nome"), QStringLiteral("JOSÉ SÔUZA")}});
    listen();

    const struct
    {
        const char *name;
        QByteArray userId;
        QByteArray userName;
        QString decided; // "" : not found
    } cases[] = {
        {"staff user before a member of the same name", "200001", "ANA", "U00001"},
        {"name search writes controle", "123", "Ana Paula", "A00007"},
        {"then controle finds her", "123", "Outro Nome", "A00007"},
        {"the staff user's controle is left alone", "200001", "Ana Paula", "U00001"},
        {"an id that is no number goes by name", "A12", "ana paula", "A00007"},
        {"two members match: nobody", "555", "José Souza", ""},
        {"a percent sign is no wildcard", "556", "50% Silva", ""},
        {"unknown", "557", "Zé", ""},
    };
    // The cases run in order and build on each other: the second writes controle 123 to member 7,
    // the third finds her through it, and the fifth overwrites it with A12.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        screen.messages.clear();
        const QByteArray answer = post(c.userId, c.userName);
        if (!c.decided.isEmpty()) {
            EXPECT_EQ(decided, QStringList{c.decided});
            continue;
        }
        EXPECT_TRUE(decided.isEmpty());
        // A person who is not found is refused with an unaccented message naming only the id,
        // while the screen shows both id and name.
        EXPECT_EQ(answer, refused("controle " + c.userId + " nao encontrado"));
        ASSERT_EQ(screen.messages.size(), 1);
        EXPECT_EQ(screen.messages.first().text, QStringLiteral("Controle {%1} ou nome {%2} não encontrado")
                                                    .arg(QString::fromUtf8(c.userId), QString::fromUtf8(c.userName)));
    }
    // Member 7 keeps the last controle written, and the ambiguous pair gets none.
    EXPECT_EQ(controle(QStringLiteral("alunos"), QStringLiteral("Codigo"), 7), QStringLiteral("A12"));
    EXPECT_EQ(controle(QStringLiteral("alunos"), QStringLiteral("Codigo"), 9), QString());
    EXPECT_EQ(controle(QStringLiteral("alunos"), QStringLiteral("Codigo"), 10), QString());
}

TEST_F(IntelbrasDriverTest, PostsThatAreNoCompleteAccessEventGetTheEmptyAnswer)
{
    listen();
    const QByteArray empty =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 0\r\n\r\n\r\n\r\n\r\n";
    // In turn: no Code line, no UserName line, a blank UserName, and a NUL instead of a line
    // break, which leaves UserID on the Code line (20 + 1 + 15 = 36 bytes).
    const QList<QByteArray> bodies = {
        "UserID : 100123\r\nUserName : Ana\r\n",
        "Code : AccessControl\r\nUserID : 100123\r\n",
        "Code : AccessControl\r\nUserID : 100123\r\nUserName :   \r\n",
        QByteArray("Code : AccessControl\0UserID : 100123", 36),
    };
    for (const QByteArray &body : bodies) {
        IntelbrasEventPeer peer;
        ASSERT_TRUE(peer.connectTo(controller.serverPort()));
        peer.send(IntelbrasEventPeer::post(body));
        ASSERT_TRUE(peer.waitForClose());
        // Each post gets the empty document and never reaches a decision.
        EXPECT_EQ(peer.received(), empty);
    }
    EXPECT_TRUE(decided.isEmpty());
}

TEST_F(IntelbrasDriverTest, AnUnrecognisedFaceIsShownThenSearchedByName)
{
    listen();
    // Method 4 with an id that is no number shows the unrecognised-face notice first; the name
    // Ninguem then matches nobody, which gives a second message.
    postBytes(IntelbrasEventPeer::post("Code : AccessControl\r\nMethod : 4\r\nUserID : A12\r\nUserName : Ninguem\r\n"));
    ASSERT_GE(screen.messages.size(), 2);
    EXPECT_EQ(screen.messages.first().text, QStringLiteral("FACE NÃO RECONHECIDA"));
    EXPECT_TRUE(decided.isEmpty());
}

TEST_F(IntelbrasDriverTest, APostArrivesInPiecesOrChunkedOrIsRefusedWithAnHttpError)
{
    listen();
    allow = true;
    const QByteArray whole = IntelbrasEventPeer::post(IntelbrasEventPeer::accessEvent("100123", "Ana"));
    // Writes cut at bytes 10 and 70 split the request line and the headers.
    EXPECT_EQ(postBytes({whole.left(10), whole.mid(10, 60), whole.mid(70)}), allowed());
    EXPECT_EQ(decided.size(), 1);

    // Chunked, its user id split between two chunks and the chunks between two reads.
    const QByteArray chunked = IntelbrasEventPeer::chunkedPost(IntelbrasEventPeer::accessEvent("100123", "Ana"), 100);
    // Cutting three bytes past the start of the id puts 100 in the first read and 123 in the
    // second.
    const qsizetype inUserId = chunked.indexOf("100123") + 3;
    EXPECT_EQ(postBytes({chunked.left(inUserId), chunked.mid(inUserId)}), allowed());
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00123"), QStringLiteral("A00123")}));

    // A megabyte without a line break is closed, a post it cannot read is refused with an HTTP
    // error, and none is answered as handled.
    EXPECT_EQ(postBytes(QByteArray(1024 * 1024, 'x')), QByteArray());
    const struct
    {
        const char *name;
        QByteArray post;
        QByteArray status;
    } refusals[] = {
        {"past the limit", "POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", "413 Payload Too Large"},
        {"another coding",
         "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunked.mid(chunked.indexOf("\r\n\r\n") + 4),
         "501 Not Implemented"},
        {"a malformed chunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nCode\r\n", "400 Bad Request"},
    };
    // Each refusal is a status line, a zero length and Connection: close, and the connection is
    // closed after it.
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        IntelbrasEventPeer peer;
        ASSERT_TRUE(peer.connectTo(controller.serverPort()));
        peer.send(c.post);
        ASSERT_TRUE(peer.waitForClose());
        EXPECT_EQ(peer.received(), "HTTP/1.1 " + c.status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // Still two decisions: no refused post reached the box.
    EXPECT_EQ(decided.size(), 2);
    EXPECT_FALSE(folder.errorLog().filter(QStringLiteral("post recusado")).isEmpty());
}

// Connections that bring half a post and go quiet hold up no other post, and each is closed at
// its own bound.
TEST_F(IntelbrasDriverTest, StalledConnectionsHoldUpNoOtherPostAndAreClosedInTime)
{
    listen();
    allow = true;
    std::vector<std::unique_ptr<IntelbrasEventPeer>> stalled;
    for (int i = 0; i < 10; ++i) {
        stalled.push_back(std::make_unique<IntelbrasEventPeer>());
        ASSERT_TRUE(stalled.back()->connectTo(controller.serverPort()));
        // Each claims a 50-byte body but sends only 4 bytes, so each stays incomplete and gets its
        // own bound timer.
        stalled.back()->send("POST / HTTP/1.1\r\nContent-Length: 50\r\n\r\nCode");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.postBounds().size() == 10; }));

    // A full post on another connection is decided while the ten still wait.
    EXPECT_EQ(post("100123", "Ana"), allowed());
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});

    // Firing the bounds stands for their timeout; each bound closes its connection with no answer
    // and logs the incomplete post.
    for (QTimer *bound : controller.postBounds())
        fire(*bound);
    for (const auto &peer : stalled) {
        EXPECT_TRUE(peer->waitForClose());
        EXPECT_EQ(peer->received(), QByteArray());
    }
    EXPECT_FALSE(folder.errorLog().filter(QStringLiteral("post incompleto")).isEmpty());
    // State 2 again: the station still listens once the stalled connections are gone.
    EXPECT_EQ(controller.winsockState(), 2);
}

TEST_F(IntelbrasDriverTest, AControllerClosingLeavesTheStationListening)
{
    listen();
    allow = true;
    {
        IntelbrasEventPeer gone;
        ASSERT_TRUE(gone.connectTo(controller.serverPort()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.winsockState() == 7; }));
        gone.send("POST / HTTP/1.1\r\n");
        // Half a request line followed by a close must not leave the driver in state 7.
        gone.close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.winsockState() == 2; }));
    EXPECT_EQ(post("100123", "Ana"), allowed());
}

// The controller's address may name the port of its own pages: a post is taken on its sender's
// address alone.
TEST_F(IntelbrasDriverTest, OnlyTheControllersAddressIsHeardWhateverPortItNames)
{
    const struct
    {
        const char *address;
        const char *from;
        bool heard;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1:41012", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.1:41012", "127.0.0.3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address + std::string(" from ") + c.from);
        controller.stop();
        decided.clear();
        // The address is written with or without a port, and the peer binds to the from address
        // before it connects, so the driver sees that sender.
        biometrics::key::IntelbrasAddress.write(QString::fromLatin1(c.address));
        listen();
        IntelbrasEventPeer peer;
        ASSERT_TRUE(peer.connectTo(controller.serverPort(), QHostAddress(QString::fromLatin1(c.from))));
        peer.send(IntelbrasEventPeer::post(IntelbrasEventPeer::accessEvent("100123", "Ana")));
        EXPECT_TRUE(peer.waitForClose());
        const QString refusal = QStringLiteral("conexão recusada de %1: não é a catraca %2").arg(c.from, c.address);
        if (c.heard) {
            // A heard post goes through the normal decision; allow is false here, so the answer is
            // the default denial.
            EXPECT_EQ(peer.answerDocument(), refused("PLANO VENCIDO"));
            EXPECT_EQ(decided.size(), 1);
            EXPECT_FALSE(folder.errorLog().join('\n').contains(QStringLiteral("conexão recusada de %1").arg(c.from)));
        } else {
            // An unheard sender gets no bytes at all, and the error log names the sender and the
            // configured address as it was written.
            EXPECT_EQ(peer.received(), QByteArray());
            EXPECT_TRUE(decided.isEmpty());
            EXPECT_TRUE(folder.errorLog().join('\n').contains(refusal));
        }
    }
}

TEST_F(IntelbrasDriverTest, APostDuringAnotherDecisionIsRefusedAtTheController)
{
    listen();
    // The box reports a decision already in progress, so the post is refused at the controller and
    // the decision is never called.
    pinBox.setDecidingQuery([] { return true; });
    EXPECT_EQ(post("100123", "Ana"), refused("ACESSO NEGADO"));
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_TRUE(folder.errorLog().join('\n').contains(QStringLiteral("outra decisão em andamento")));
}

// The controller is heard while the member window of its own post is open: a post then is
// refused at once, never decided after the window; the next one is decided.
TEST_F(IntelbrasDriverTest, APostDuringItsOwnMemberWindowIsRefusedAtOnce)
{
    listen();
    allow = true;
    bool memberWindowOpen = false;
    // The query reads memberWindowOpen, which is true only while duringDecision runs.
    pinBox.setDecidingQuery([&] { return memberWindowOpen; });
    QByteArray answeredDuringTheWindow;
    // Runs from inside the first decision, after its release; the rollback sets the flag only for
    // the nested post and restores false when it returns.
    duringDecision = [&] {
        const QScopedValueRollback open(memberWindowOpen, true);
        answeredDuringTheWindow = post("200001", "Ana");
    };
    EXPECT_EQ(post("100123", "Ana"), allowed());
    EXPECT_EQ(answeredDuringTheWindow, refused("ACESSO NEGADO"));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});

    // The same staff id posted after the window is decided as usual.
    EXPECT_EQ(post("200001", "Ana"), allowed());
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00123"), QStringLiteral("U00001")}));
}

TEST_F(IntelbrasDriverTest, AReleaseWithNoPostWaitingOpensTheDoor)
{
    cgi.answer("/cgi-bin/accessControl.cgi", "OK");
    listen();
    // With no post waiting, the release falls back to the CGI door command.
    controller.release({});
    ASSERT_TRUE(cgi.waitForRequests(1));
    EXPECT_EQ(cgi.requestLines(),
              QList<QByteArray>{"GET /cgi-bin/accessControl.cgi?action=openDoor&channel=1 HTTP/1.1"});
}

TEST_F(IntelbrasDriverTest, APortThatCannotBeListenedOnIsRetried)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const struct
    {
        QString port;
        QString logged;
    } cases[] = {{QStringLiteral("oito mil"),
                  QStringLiteral("porta local inválida: \"OITO MIL\" não é um número de 1 a 65535 (chave \"Porta "
                                 "local Intelbras\" da seção \"Geral\" em %1)")
                      .arg(folder.iniPath())},
                 {QString::number(taken.serverPort()), QStringLiteral("porta local %1").arg(taken.serverPort())}};
    // With no fixed port, the IntelbrasLocalPort value written in each case is the port the driver
    // tries.
    controller.listenOn(std::nullopt);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        biometrics::key::IntelbrasLocalPort.write(c.port);
        ASSERT_TRUE(core::flushSettings()); // the message names the file, which must hold it
        controller.start();
        fire(controller.timerIntelbras());
        // Either failure leaves state 9, marks the device Failed and arms the retry timer, and the
        // reason appears both on the status label and in errorString.
        EXPECT_EQ(controller.winsockState(), 9);
        EXPECT_EQ(controller.state(), devices::Device::State::Failed);
        EXPECT_TRUE(controller.retryTimer().isActive());
        EXPECT_TRUE(screen.label(core::Screen::Label::Tempo).contains(c.logged));
        EXPECT_TRUE(controller.errorString().contains(c.logged));
        controller.stop();
    }

    // In use: listening follows once the port is free.
    biometrics::key::IntelbrasLocalPort.write(QString::number(taken.serverPort()));
    controller.start();
    fire(controller.timerIntelbras());
    EXPECT_EQ(controller.winsockState(), 9);
    // Freeing the port and firing the retry timer is enough to start listening.
    taken.close();
    fire(controller.retryTimer());
    EXPECT_EQ(controller.winsockState(), 2);
}

} // namespace
