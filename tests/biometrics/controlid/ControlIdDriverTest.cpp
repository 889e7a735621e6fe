#include "biometrics/controlid/ControlIdDriver.h"

#include "biometrics/FingerFixtures.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/controlid/ControlIdFrames.h"
#include "biometrics/controlid/ControlIdImage.h"
#include "biometrics/controlid/ControlIdKeys.h"
#include "biometrics/controlid/ControlIdRequests.h"
#include "biometrics/engine/Extractor.h"
#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "core/log/Errors.h"
#include "core/StationState.h"
#include "core/Windows1252.h"
#include "fakes/controlid/ControlIdPeer.h"
#include "fakes/controlid/ControlIdPushPeer.h"
#include "handoff/ManualRelease.h"
#include "handoff/PinBox.h"
#include "support/QStringPrinters.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using biometrics::ControlIdDriver;
using fakes::ControlIdPushPeer;
using Terminal = ControlIdDriver::Terminal;
namespace controlid = biometrics::controlid;

namespace {

const QString Denial = QStringLiteral("Plano vencido\r\nprocure a recepção");
const QHostAddress Foreign(QStringLiteral("127.0.0.2"));

QByteArray identified(const QByteArray &body)
{
    return ControlIdPushPeer::post("/new_user_identified.fcgi", body);
}

QByteArray event(int number, const QString &text)
{
    return controlid::eventAnswer(number, text);
}

// The image of a made-up finger as a terminal takes it: 260 x 320 grey bytes.
biometrics::engine::FingerImage terminalFinger(quint32 seed)
{
    const biometrics::engine::FingerImage full = testing_support::SyntheticFinger(seed).impression(seed);
    biometrics::engine::FingerImage image;
    image.width = controlid::TerminalImage::Width;
    image.height = controlid::TerminalImage::Height;
    image.resolution = 500;
    const int left = (full.width - image.width) / 2;
    const int top = (full.height - image.height) / 2;
    for (int y = 0; y < image.height; ++y)
        image.pixels += full.pixels.mid(qsizetype(top + y) * full.width + left, image.width);
    return image;
}

void elapse(QTimer &timer)
{
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
}

// The push server over a database with a few people, the real engine and identification. The
// decision writes down the code handed over, lets in the people of letIn as the release
// dispatch does (the server answers event 7 and the hand-off learns it) and leaves the denial
// on the screen for the others. The fingerprint control's image event is the terminal image's
// part of the station's: the template extracted and identified.
class ControlIdDriverTest : public ::testing::Test
{
protected:
    ControlIdDriverTest()
    {
        server.listenOn(ControlIdDriver::Ports{0, 0});
        settings({});
        engine.db.insert(QStringLiteral("alunos"), {{"Codigo", 123}, {"controle", "00012345"}});
        engine.db.insert(QStringLiteral("Usuário"), {{"código", 8}, {"controle", "777"}});
        engine.db.insert(QStringLiteral("personal"), {{"codigo", 9}, {"controle", "888"}});
        engine.db.insert(QStringLiteral("Terceirizados"), {{"chave", 4}, {"controle", "999"}});
        pinBox.setDecidingQuery([this] { return deciding; });
        QObject::connect(&engine.control, &biometrics::FingerprintControl::ImageAcquired,
                         [this](const QString &id, const biometrics::engine::FingerImage &image) {
                             if (id != biometrics::FingerprintControl::FileSensorId || !imageEvent)
                                 return;
                             loaded = image;
                             engine.state.ImagemAtual = image;
                             engine.fingerprints.ExtractTemplate();
                             engine.identification.Identify([](const QString &, int) {});
                         });
        // Images are identified on their own thread within these bounds on a loaded, sanitized
        // run too.
        server.setBounds({2000, 3000, 3000});
        http.answer("/login.fcgi", R"({"session":"s1"})");
        http.answer("/create_objects.fcgi", R"({"ids":[1]})");
    }
    ~ControlIdDriverTest() override { server.stop(); }

    void settings(const QStringList &extra)
    {
        engine.folder.writeIni(QStringList{QStringLiteral("[Geral]"),
                                           core::key::ControlIdAddress.name() + QStringLiteral("=") + http.address()}
                               + extra);
    }

    // The terminals' set-up has sent its last request, the clock.
    bool setUpDone() const
    {
        const qsizetype terminals =
            core::LeIni(core::GeneralSection, biometrics::key::ControlIdSecondAddress.name()).isEmpty() ? 1 : 2;
        return std::count_if(http.requests().cbegin(), http.requests().cend(),
                             [](const auto &request) { return request.target.startsWith("/set_system_time"); })
               == terminals;
    }

    // The release actions the terminal's HTTP pages received.
    qsizetype actions() const
    {
        return std::count_if(http.requests().cbegin(), http.requests().cend(),
                             [](const auto &request) { return request.target.startsWith("/execute_actions"); });
    }

    void decide()
    {
        const QScopedValueRollback decidingNow(deciding, true);
        decided << box.text();
        if (duringDecision)
            duringDecision();
        if (letIn.contains(box.text())) {
            devices::ReleaseRequest request;
            request.text = QStringLiteral("Joção          Aluno           ");
            server.release(request);
            pinBox.noteRelease({&server});
        } else {
            engine.screen.MostraMensagem(Denial);
        }
    }

    void connect(ControlIdPushPeer &peer, Terminal which = Terminal::Main)
    {
        if (server.state() == devices::Device::State::Off) {
            server.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return setUpDone(); }));
        }
        ASSERT_TRUE(peer.connectTo(server.port(which)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.socketState(which) == 7; }));
    }

    // Posts and waits for one answer.
    QByteArray exchange(ControlIdPushPeer &peer, const QList<QByteArray> &pieces)
    {
        peer.clearReceived();
        peer.send(pieces);
        EXPECT_TRUE(peer.waitForAnswers(1));
        QTest::qWait(20);
        return peer.received();
    }

    biometrics_testing::EngineFixture engine;
    QLineEdit box;
    QStringList decided;
    bool deciding = false;
    QSet<QString> letIn;
    std::function<void()> duringDecision;
    handoff::PinBox pinBox{{&box, {}, nullptr}, engine.screen, [this] { decide(); }};
    QImage shown;
    bool facePanel = false;
    core::StationState station;
    core::SharedDatabase database;
    ControlIdDriver server{{pinBox,
                            engine.screen,
                            engine.control,
                            engine.state,
                            [this](const QImage &picture) { shown = picture; },
                            [this] { facePanel = true; },
                            {},
                            station,
                            database}};
    bool imageEvent = true;
    biometrics::engine::FingerImage loaded;
    ControlIdPushPeer terminal;
    fakes::ControlIdPeer http; // the terminals' HTTP pages, for the set-up and the release action
};

TEST_F(ControlIdDriverTest, EachRouteIsHandedOverAndAnswered)
{
    connect(terminal);
    EXPECT_TRUE(facePanel);
    EXPECT_EQ(engine.screen.mensagem(), QStringLiteral("EQUIPAMENTO CONECTADO."));
    const QByteArray denied = event(6, QStringLiteral("PLANO VENCIDO PROCURE A RECEPCAO"));
    const QByteArray notFound = event(3, controlid::NaoIdentificado);
    const struct
    {
        const char *name;
        QByteArray request;
        QStringList decided;
        QByteArray answer;
    } cases[] = {
        {"keep-alive", ControlIdPushPeer::post("/device_is_alive.fcgi", "{}"), {}, controlid::emptyAnswer()},
        {"PIN 12 over a card", identified("user_id=1&password=12&card_value=21474848825"), {"000012"}, denied},
        {"PIN 9876543", identified("password=9876543"), {"987654"}, denied},
        {"card and user: the user", identified("card_value=12345&user_name=U00008"), {"U00008"}, denied},
        {"user A00123 alone", identified("user_name=A00123"), {"A00123"}, denied},
        {"a123", identified("user_name=a123"), {"A00123"}, denied},
        {"a member's card", ControlIdPushPeer::post("/new_card.fcgi", "card_value=12345"), {"A00123"}, denied},
        {"a staff user's card", identified("user_name=777"), {"U00008"}, denied},
        {"a trainer's card", identified("user_name=888"), {"P00009"}, denied},
        {"an outsourced worker's card", identified("user_name=999"), {"T00004"}, denied},
        {"a card with a quotation mark", identified("user_name=1'1"), {}, notFound},
        {"D on the main terminal", identified("user_name=D7"), {"D00007"}, denied},
        {"X2 without a second database", identified("user_name=X2A00123"), {}, notFound},
        {"a code beyond 32 bits", identified("user_name=A99999999999"), {}, notFound},
        {"nobody", identified("password=0&card_value=0"), {}, notFound},
        {"another page", ControlIdPushPeer::post("/api/notifications/door", "{}"), {}, controlid::emptyObjectAnswer()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        EXPECT_EQ(exchange(terminal, {c.request}), c.answer);
        EXPECT_EQ(decided, c.decided);
    }
    EXPECT_EQ(engine.screen.messages.last().text, QStringLiteral("NÃO LOCALIZADO\r\nCARTAO {} SENHA {}"));

    exchange(terminal, {identified("card_value=55&password=")});
    EXPECT_EQ(engine.screen.messages.last().text, QStringLiteral("NÃO LOCALIZADO\r\nCARTAO {00055} SENHA {}"));
    engine.screen.logVisible = true;
    exchange(terminal, {identified("user_name=555&password=4321")});
    EXPECT_EQ(engine.screen.labels.value(core::Screen::Label::InfoExtra),
              QStringLiteral("Cartão {555} senha {****} user {}"));
    EXPECT_TRUE(engine.screen.log1.join(QString()).contains(QStringLiteral("password=****")));
    EXPECT_FALSE(engine.screen.log1.join(QString()).contains(QStringLiteral("4321")));
}

TEST_F(ControlIdDriverTest, TheSecondTerminalNamesNoDependantAndWritesNoFaces)
{
    settings({biometrics::key::ControlIdSecondAddress.name() + QStringLiteral("=") + http.address(),
              core::key::EnrolmentMode.name() + QStringLiteral("=face"),
              QStringLiteral("Banco de Dados=") + engine.db.folder(), QStringLiteral("Fotos=") + engine.db.folder()});
    ASSERT_TRUE(database.openAtStartup());
    const QString faces = database.PastaBancoDados() + controlid::PushListener::FacesFile;
    connect(terminal);
    ControlIdPushPeer second;
    connect(second, Terminal::Second);

    EXPECT_EQ(exchange(second, {identified("user_name=D7")}), event(3, controlid::NaoIdentificado));
    EXPECT_EQ(engine.screen.messages.last().text, QStringLiteral("NÃO LOCALIZADO\r\nCARTAO AUX {D7} SENHA {}"));
    exchange(second, {identified("card_value=12345")});
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
    EXPECT_FALSE(QFile::exists(faces));

    exchange(terminal, {identified("card_value=12345")});
    EXPECT_EQ(core::LeIni(QStringLiteral("ID"), QStringLiteral("A00123"), faces), QStringLiteral("SIM"));
    database.close();
}

TEST_F(ControlIdDriverTest, TheDatabasePrefixSwitchesForOneRequestAndBack)
{
    core::Database::close();
    const QString main = engine.folder.makeDir(QStringLiteral("Ziza/dados"));
    const QString second = engine.folder.makeDir(QStringLiteral("Outra/dados"));
    ASSERT_TRUE(testing_support::TestDatabase::createFromSchema(main + core::Database::FileName));
    ASSERT_TRUE(testing_support::TestDatabase::createFromSchema(second + core::Database::FileName));
    settings({QStringLiteral("Banco de Dados=") + main,
              QStringLiteral("Fotos=") + engine.folder.makeDir(QStringLiteral("Ziza/fotos")),
              QStringLiteral("Usar segundo banco de dados na pasta ziza de nome=Outra")});
    ASSERT_TRUE(database.openAtStartup());
    QStringList databases; // the one open at each decision
    duringDecision = [&] { databases << (database.SegundoBancoAberto() ? QStringLiteral("2") : QStringLiteral("1")); };
    connect(terminal);
    const struct
    {
        const char *name;
        QByteArray userName;
        QStringList decided;
        QStringList databases;
    } cases[] = {
        {"X2: the second database", "X2A00123", {"A00123"}, {"2"}},
        {"X1: the main one", "X1A00123", {"A00123"}, {"1"}},
        {"X2 and a card nobody has", "X2555", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        databases.clear();
        exchange(terminal, {identified("user_name=" + c.userName)});
        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(databases, c.databases);
        EXPECT_FALSE(database.SegundoBancoAberto());
    }

    // A look-up that fails in the second database: shown, unanswered, the main one open again.
    core::Database::close();
    ASSERT_TRUE(core::Database::open(second));
    core::runQuery(QStringLiteral("DROP TABLE alunos"));
    core::Database::close();
    ASSERT_TRUE(database.openAtStartup());
    terminal.clearReceived();
    terminal.send(identified("user_name=X2555"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.screen.mensagem().startsWith(QStringLiteral("ERRO")); }));
    EXPECT_TRUE(engine.screen.messages.last().text.endsWith(QStringLiteral(" em TcpSockControl.DataArrival")));
    EXPECT_FALSE(database.SegundoBancoAberto());
    EXPECT_EQ(terminal.answers(), 0);
    database.close();
}

// The release answers the request it releases, on its terminal's connection: the main terminal's
// person by name, the second terminal's "ACESSO LIBERADO". A terminal with no request waiting
// gets nothing, as an answer it did not ask for would answer its next request.
TEST_F(ControlIdDriverTest, AReleaseAnswersEvent7OnlyToTheRequestItReleases)
{
    settings({biometrics::key::ControlIdSecondAddress.name() + QStringLiteral("=") + http.address()});
    connect(terminal);
    ControlIdPushPeer second;
    connect(second, Terminal::Second);
    letIn = {QStringLiteral("A00123")};

    EXPECT_EQ(exchange(terminal, {identified("user_name=A00123")}),
              event(7, QStringLiteral("JOÇÃO          ALUNO           ")));
    EXPECT_EQ(exchange(second, {identified("user_name=A00123")}), event(7, controlid::AcessoLiberado));
    QTest::qWait(50);
    EXPECT_EQ(terminal.answers(), 1);
    EXPECT_EQ(second.answers(), 1);

    // Another source's release, and the toolbar's with and without the external release.
    terminal.clearReceived();
    second.clearReceived();
    server.release({});
    devices::ReleaseRequest external;
    external.manual = external.semRespostaControlID = true;
    server.release(external);
    external.semRespostaControlID = false;
    server.release(external);
    QTest::qWait(50);
    EXPECT_TRUE(terminal.received().isEmpty());
    EXPECT_TRUE(second.received().isEmpty());
}

TEST_F(ControlIdDriverTest, TheReleaseAnswersAndActsAsTheReleaseAndTheSettingsSay)
{
    connect(terminal);
    const QString external = core::key::ExternalRelease.name() + QStringLiteral("=SIM");
    const struct
    {
        const char *name;
        QString text;
        bool manual;
        bool semResposta;
        QStringList ini;
        QByteArray answer;
        bool action;
    } cases[] = {
        {"no text", {}, false, false, {}, event(7, controlid::AcessoLiberado), true},
        {"the person's text upper-cased",
         QStringLiteral("Ávila \"Jr\""),
         false,
         false,
         {},
         event(7, QStringLiteral("ÁVILA \"JR\"")),
         true},
        {"external release on: no action", {}, false, false, {external}, event(7, controlid::AcessoLiberado), false},
        {"a manual release: the action alone", {}, true, false, {external}, {}, true},
        {"the toolbar's external release", {}, true, true, {}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings(c.ini);
        core::Clock::advance(2); // past the error log's flood gate
        terminal.clearReceived();
        devices::ReleaseRequest request;
        request.text = c.text;
        request.manual = c.manual;
        request.semRespostaControlID = c.semResposta;
        const qsizetype actionsBefore = actions();
        if (c.answer.isEmpty()) {
            server.release(request);
        } else { // the release of the terminal's request being decided
            duringDecision = [&] {
                server.release(request);
                pinBox.noteRelease({&server});
            };
            terminal.send(identified("user_name=777"));
            EXPECT_TRUE(terminal.waitForAnswers(1));
        }
        if (c.action) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return actions() > actionsBefore; }, 2000));
        }
        QTest::qWait(20);
        EXPECT_EQ(terminal.received(), c.answer);
        EXPECT_EQ(actions(), actionsBefore + (c.action ? 1 : 0));
    }
}

// With no release action (external release), the event 7 answer written out on the connection
// of the identification being decided is the release's reach; a terminal that has gone from
// that connection was not reached.
TEST_F(ControlIdDriverTest, TheAnswerWrittenOnTheAskingTerminalsConnectionIsTheReach)
{
    settings({core::key::ExternalRelease.name() + QStringLiteral("=SIM")});
    connect(terminal);
    bool terminalGone = false;
    QString reason;
    duringDecision = [&] {
        if (terminalGone) {
            terminal.close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.socketState(Terminal::Main) != 7; }, 2000));
        }
        try {
            server.release({});
            reason.clear();
            pinBox.noteRelease({&server});
        } catch (const core::StationError &error) {
            reason = error.description();
        }
    };
    terminal.send(identified("user_name=777"));
    ASSERT_TRUE(terminal.waitForAnswers(1));
    EXPECT_EQ(reason, QString());
    EXPECT_EQ(terminal.received(), event(7, controlid::AcessoLiberado));

    terminalGone = true;
    terminal.send(identified("user_name=777"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reason.isEmpty(); }, 2000));
    EXPECT_EQ(reason, QStringLiteral("liberação não confirmada: conexão do terminal encerrada antes da resposta de "
                                     "liberação"));
}

TEST_F(ControlIdDriverTest, RequestsAreTakenWholeHoweverTheyArrive)
{
    connect(terminal);
    const QByteArray request = identified("user_name=A00123");
    EXPECT_EQ(exchange(terminal, {request.left(5), request.mid(5, 40), request.mid(45)}),
              event(6, QStringLiteral("PLANO VENCIDO PROCURE A RECEPCAO")));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});

    // Chunked, the user name split between two chunks and the chunks between reads.
    decided.clear();
    const QByteArray chunked = ControlIdPushPeer::chunkedPost("/new_user_identified.fcgi", "user_name=A00123", 13);
    const qsizetype inName = chunked.indexOf("A00") + 2;
    EXPECT_EQ(exchange(terminal, {chunked.left(inName), chunked.mid(inName)}),
              event(6, QStringLiteral("PLANO VENCIDO PROCURE A RECEPCAO")));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});

    // Two in one read: answered in their order, the second refused as it came before the first
    // was decided.
    decided.clear();
    terminal.clearReceived();
    terminal.send(request + identified("user_name=777"));
    ASSERT_TRUE(terminal.waitForAnswers(2));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
    EXPECT_EQ(terminal.received(),
              event(6, QStringLiteral("PLANO VENCIDO PROCURE A RECEPCAO")) + event(3, controlid::AcessoNegado));

    // Half a request left alone is dropped with the connection after the bound.
    server.setBounds({100, 400, 200});
    terminal.send(request.left(30));
    EXPECT_TRUE(terminal.waitForClose());
}

TEST_F(ControlIdDriverTest, OnlyTheConfiguredTerminalIsHeardAndEachAnswerGoesOnItsRequestsConnection)
{
    server.setBounds({300, 400, 200});
    ControlIdPushPeer foreign;
    server.start();
    ASSERT_TRUE(foreign.connectTo(server.port(Terminal::Main), Foreign));
    EXPECT_TRUE(foreign.waitForClose());
    EXPECT_EQ(server.socketState(Terminal::Main), 2);
    EXPECT_TRUE(engine.folder.readFile(QStringLiteral("acesso.ini")).contains("127.0.0.2 recusada"));

    connect(terminal);
    letIn = {QStringLiteral("A00123")};
    // A new connection replaces the terminal's while its request is decided: the release answers
    // that request on its own connection, which then closes at the request bound; the new
    // connection's identification gets the denial at once.
    ControlIdPushPeer replacing;
    duringDecision = [&, first = true]() mutable {
        if (!std::exchange(first, false))
            return;
        ASSERT_TRUE(replacing.connectTo(server.port(Terminal::Main)));
        replacing.send(identified("user_name=777"));
        EXPECT_TRUE(replacing.waitForAnswers(1));
    };
    EXPECT_EQ(exchange(terminal, {identified("user_name=A00123")}),
              event(7, QStringLiteral("JOÇÃO          ALUNO           ")));
    EXPECT_EQ(replacing.received(), event(3, controlid::AcessoNegado));
    EXPECT_TRUE(terminal.waitForClose());
    EXPECT_EQ(server.socketState(Terminal::Main), 7);

    // A terminal that gives up during its decision and posts a stranger on a new connection: the
    // new connection gets its own denial alone; the release's answer has nowhere to go, which the
    // screen and the error log say.
    engine.screen.messages.clear();
    ControlIdPushPeer again;
    duringDecision = [&, first = true]() mutable {
        if (!std::exchange(first, false))
            return;
        replacing.close();
        ASSERT_TRUE(again.connectTo(server.port(Terminal::Main)));
        again.send(identified("user_name=555"));
        EXPECT_TRUE(again.waitForAnswers(1));
    };
    replacing.clearReceived();
    replacing.send(identified("user_name=A00123"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !engine.screen.messages.isEmpty() && engine.screen.mensagem().startsWith(QStringLiteral("PERDA"));
    }));
    QTest::qWait(50);
    EXPECT_EQ(again.received(), event(3, controlid::AcessoNegado));
    EXPECT_EQ(engine.folder.errorLog().filter(QStringLiteral("resposta {evento 7 JOÇÃO")).size(), 1);
    EXPECT_EQ(server.socketState(Terminal::Main), 7);
}

TEST_F(ControlIdDriverTest, AnIdentificationDuringADecisionIsRefused)
{
    settings({biometrics::key::ControlIdSecondAddress.name() + QStringLiteral("=") + http.address()});
    connect(terminal);
    ControlIdPushPeer second;
    connect(second, Terminal::Second);
    duringDecision = [&] {
        duringDecision = nullptr;
        second.send(identified("user_name=777"));
        EXPECT_TRUE(second.waitForAnswers(1));
    };
    EXPECT_EQ(exchange(terminal, {identified("user_name=A00123")}),
              event(6, QStringLiteral("PLANO VENCIDO PROCURE A RECEPCAO")));
    EXPECT_EQ(second.received(), event(3, controlid::AcessoNegado));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
}

// The terminal is heard while the member window of its own identification is open: the next
// identification then is refused at once, never decided after the window; the one after it is.
TEST_F(ControlIdDriverTest, AnIdentificationDuringItsOwnMemberWindowIsRefusedAtOnce)
{
    connect(terminal);
    QByteArray answeredDuringTheWindow;
    bool windowShown = false;
    duringDecision = [&] {
        if (std::exchange(windowShown, true))
            return;
        server.release({}); // the release answers first, while the window is still to come
        pinBox.noteRelease({&server});
        terminal.send(identified("user_name=777"));
        EXPECT_TRUE(terminal.waitForAnswers(2));
        answeredDuringTheWindow = terminal.received();
    };
    terminal.send(identified("user_name=A00123"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answeredDuringTheWindow.isEmpty(); }));
    EXPECT_EQ(answeredDuringTheWindow, event(7, controlid::AcessoLiberado) + event(3, controlid::AcessoNegado));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});

    EXPECT_EQ(exchange(terminal, {identified("user_name=777")}),
              event(6, QStringLiteral("PLANO VENCIDO PROCURE A RECEPCAO")));
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00123"), QStringLiteral("U00008")}));
}

TEST_F(ControlIdDriverTest, MalformedRequestsAreRefusedAndNeverDecided)
{
    const QByteArray head = "POST /new_card.fcgi HTTP/1.1\r\n";
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"endless headers", head + QByteArray(9000, 'a')},
        {"Content-Length not numeric", head + "Content-Length: x\r\n\r\ncard_value=12345"},
        {"Content-Length negative", head + "Content-Length: -5\r\n\r\ncard_value=12345"},
        {"Content-Length huge", head + "Content-Length: 184467440737095516160\r\n\r\n"},
        {"a body too big", head + "Content-Length: 70000\r\n\r\n" + QByteArray(70000, 'a')},
        {"a malformed chunk", head + "Transfer-Encoding: chunked\r\n\r\n10\r\ncard_value=123456789\r\n"},
        {"1 MiB of garbage", QByteArray(1 << 20, '\x81')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControlIdPushPeer peer;
        connect(peer);
        peer.send(c.bytes);
        EXPECT_TRUE(peer.waitForClose());
        EXPECT_EQ(peer.answers(), 0);
    }
    EXPECT_TRUE(decided.isEmpty());

    // Bytes that are no text are only not found.
    ControlIdPushPeer peer;
    connect(peer);
    EXPECT_EQ(exchange(peer, {head + QByteArray("Content-Length: 4\r\n\r\n\xFF\xFE\x00\x80", 25)}),
              event(3, controlid::NaoIdentificado));
}

// Letters in the main port give 3001, an empty second port gives 3002, a 0 is no port; a
// setting that holds something else than a port is named, the second only with its terminal.
TEST_F(ControlIdDriverTest, ThePortsAreTheSettingsOrTheirDefaults)
{
    const QString mainComplaint =
        QStringLiteral("porta 3001 usada no lugar da configurada: \"%1\" não é um número de 1 a 65535 (chave "
                       "\"Porta de conexão principal (padrão 3001)\" da seção \"Geral\" em %2)");
    const QString secondComplaint = QStringLiteral("porta 3002 usada no lugar da configurada: \"70000\" não é um "
                                                   "número de 1 a 65535 (chave \"Porta de conexão secundaria (padrão "
                                                   "3002)\" da seção \"Geral\" em %1)");
    const QString ini = engine.folder.iniPath();
    const struct
    {
        QString main;
        QString second;
        QString secondAddress;
        quint16 mainPort;
        quint16 secondPort;
        QStringList complaints;
    } cases[] = {
        {QStringLiteral("abc"), QString(), QString(), 3001, 3002, {mainComplaint.arg("abc", ini)}},
        {QStringLiteral(" 4000 "), QStringLiteral("4001"), QStringLiteral("10.0.0.2"), 4000, 4001, {}},
        {QStringLiteral("0"), QStringLiteral("70000"), QString(), 3001, 3002, {mainComplaint.arg("0", ini)}},
        {QString(), QStringLiteral("70000"), QStringLiteral("10.0.0.2"), 3001, 3002, {secondComplaint.arg(ini)}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.main.toStdString());
        biometrics::key::ControlIdMainPort.write(c.main);
        biometrics::key::ControlIdSecondPort.write(c.second);
        biometrics::key::ControlIdSecondAddress.write(c.secondAddress);
        ASSERT_TRUE(core::flushSettings()); // the complaints name the file, which must hold them
        QStringList complaints;
        const ControlIdDriver::Ports ports = ControlIdDriver::configuredPorts(&complaints);
        EXPECT_EQ(ports.main, c.mainPort);
        EXPECT_EQ(ports.second, c.secondPort);
        EXPECT_EQ(complaints, c.complaints);
    }
}

// The tick marks the main listener, the next mark beside it. A port another program holds is
// tried again every pause, not at every tick, and logged once when refused and once when heard
// again.
TEST_F(ControlIdDriverTest, ARefusedPortIsTriedAgainAfterAPauseAndLoggedOncePerChange)
{
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::Any));
    server.listenOn(ControlIdDriver::Ports{blocker.serverPort(), 0});
    server.start();
    EXPECT_EQ(server.state(), devices::Device::State::Failed);
    EXPECT_TRUE(server.relistenTimer().isActive());
    EXPECT_EQ(server.relistenTimer().interval(), 5000);

    const std::optional<devices::Device::SocketMark> inError = server.markSocket();
    ASSERT_TRUE(inError);
    EXPECT_EQ(inError->state, 9);
    EXPECT_TRUE(inError->besideNext);
    elapse(server.relistenTimer()); // still held: refused again, not logged again
    EXPECT_TRUE(server.relistenTimer().isActive());
    blocker.close();
    for (int tick = 0; tick < 50; ++tick)
        EXPECT_EQ(server.markSocket()->state, 9) << "tried again only after the pause";

    elapse(server.relistenTimer());
    EXPECT_EQ(server.winsockState(), 2);
    EXPECT_FALSE(server.relistenTimer().isActive());
    EXPECT_EQ(server.state(), devices::Device::State::Online);
    EXPECT_EQ(server.markSocket()->state, 2);
    ASSERT_TRUE(terminal.connectTo(server.port(Terminal::Main)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.winsockState() == 7; }));
    EXPECT_EQ(server.markSocket()->state, 7);
    EXPECT_EQ(server.winsockState(), 7) << "a connected terminal is not dropped";

    core::endErrorLog(); // counts of repeats held back, if any, are written
    const QStringList logged = engine.folder.errorLog();
    EXPECT_EQ(logged.filter(QStringLiteral("indisponível")).size(), 1) << logged.join(u'\n').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("de novo em escuta")).size(), 1) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged.filter(QStringLiteral("repetido")).isEmpty()) << logged.join(u'\n').toStdString();
}

// The image tests: a finger enrolled as A00123, the engine on.
class ControlIdImageTest : public ControlIdDriverTest
{
protected:
    ControlIdImageTest()
    {
        const biometrics::engine::Extraction extraction = biometrics::engine::extractTemplate(finger);
        EXPECT_GE(extraction.code, 0);
        biometrics_testing::enrol(engine.db, extraction.bytes, QStringLiteral("A00123"));
        EXPECT_EQ(engine.fingerprints.InitializeGrFinger(), 0);
    }

    QStringList imageFiles() const
    {
        return QDir(engine.folder.path()).entryList({QStringLiteral("bio_*")}, QDir::Files);
    }

    const biometrics::engine::FingerImage finger = terminalFinger(7);
    const QByteArray request = ControlIdPushPeer::imagePost(finger.pixels);
};

TEST_F(ControlIdImageTest, AnImageFoundIsHandedOverAndReleased)
{
    ASSERT_EQ(request.size(), 83507);
    connect(terminal);
    letIn = {QStringLiteral("A00123")};
    QStringList filesWhileLoading;
    QObject::connect(&engine.control, &biometrics::FingerprintControl::ImageAcquired,
                     [&] { filesWhileLoading = imageFiles(); });

    EXPECT_EQ(exchange(terminal, {request.left(1000), request.mid(1000)}),
              event(7, QStringLiteral("JOÇÃO          ALUNO           ")));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
    ASSERT_EQ(shown.size(), QSize(260, 320));
    for (int y = 0; y < 320; ++y)
        ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(shown.constScanLine(y)), 260),
                  finger.pixels.mid(y * 260, 260));
    EXPECT_EQ(loaded.pixels, finger.pixels) << "the bitmap read back";
    EXPECT_EQ(loaded.resolution, 500);
    EXPECT_EQ(filesWhileLoading.size(), 2);
    EXPECT_TRUE(imageFiles().isEmpty());
    EXPECT_FALSE(engine.state.ImagemControlIDPendente);
    // The release action's status line follows the identification's.
    EXPECT_EQ(engine.screen.labels.value(core::Screen::Label::InfoExtra),
              QStringLiteral(" - ") + controlid::releaseBody({}));
}

TEST_F(ControlIdImageTest, AnImageNotFoundOrNotReportedIsAnsweredWithTheMessage)
{
    connect(terminal);
    const QByteArray notFound = event(6, QStringLiteral("DIGITAL NAO ENCONTRADA, TENTE NOVAMENTE!"));
    const biometrics::engine::FingerImage stranger = terminalFinger(99);
    EXPECT_EQ(exchange(terminal, {ControlIdPushPeer::imagePost(stranger.pixels)}), notFound);
    EXPECT_EQ(engine.state.RetornoIdentificacaoImagem(), QStringLiteral("NAOID"));
    EXPECT_TRUE(decided.isEmpty());

    // An engine that never reports: the bound ends the wait while the window goes on ticking.
    // A finger on the PC's sensor meanwhile is identified and leaves the terminals' result as
    // it was: it ends nothing.
    imageEvent = false;
    QTimer::singleShot(50, [this] {
        engine.state.setRetornoIdentificacaoImagem(QStringLiteral("A00999"));
        engine.state.identificationEnded(QStringLiteral("A00999"));
        engine.state.setRetornoIdentificacaoImagem({});
    });
    QTimer window;
    int ticks = 0;
    QObject::connect(&window, &QTimer::timeout, [&] { ++ticks; });
    window.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(exchange(terminal, {request}), notFound);
    // The bound's timer is a coarse one, which may fire up to 5 % early.
    EXPECT_GE(elapsed.elapsed(), server.bounds().mainImageMs * 95 / 100);
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_TRUE(imageFiles().isEmpty());
}

// Another unit's member found in a terminal's image is released inside the identification: that
// release answers the image's request, and nothing more is sent.
TEST_F(ControlIdImageTest, AnotherUnitsMemberInTheImageIsAnsweredByTheRelease)
{
    connect(terminal);
    imageEvent = false;
    QObject::connect(&engine.control, &biometrics::FingerprintControl::ImageAcquired, [this](const QString &id) {
        if (id != biometrics::FingerprintControl::FileSensorId)
            return;
        server.release({});
        engine.state.identificationEnded(biometrics::FingerprintIdentification::Achei);
    });
    EXPECT_EQ(exchange(terminal, {request}), event(7, controlid::AcessoLiberado));
    QTest::qWait(50);
    EXPECT_EQ(terminal.answers(), 1);
    EXPECT_TRUE(decided.isEmpty());
}

TEST_F(ControlIdImageTest, AShortImageWaitsAndTheTwoTerminalsDoNotMix)
{
    settings({biometrics::key::ControlIdSecondAddress.name() + QStringLiteral("=") + http.address()});
    connect(terminal);
    ControlIdPushPeer second;
    connect(second, Terminal::Second);
    letIn = {QStringLiteral("A00123")};

    terminal.send(ControlIdPushPeer::imagePost(finger.pixels.left(83193)));
    QTest::qWait(100);
    EXPECT_EQ(terminal.answers(), 0);
    EXPECT_TRUE(imageFiles().isEmpty());

    // The second terminal's image while the main one's is identified is refused.
    imageEvent = false;
    terminal.clearReceived();
    terminal.send(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.state.ImagemControlIDPendente; }));
    EXPECT_EQ(exchange(second, {request}), event(3, controlid::AcessoNegado));
    ASSERT_TRUE(terminal.waitForAnswers(1));
    // The main one's identification ends on its own thread, after its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.identification.searching(); }, 60000));

    // Each terminal alone is identified from its own image.
    imageEvent = true;
    second.clearReceived();
    EXPECT_EQ(exchange(second, {request}), event(7, controlid::AcessoLiberado));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
    EXPECT_TRUE(imageFiles().isEmpty());
}

} // namespace
