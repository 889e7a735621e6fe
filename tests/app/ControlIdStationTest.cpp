#include "app/MemberWindowOpen.h"
#include "app/NoBroadcast.h"
#include "app/Station.h"
#include "biometrics/controlid/ControlIdKeys.h"

#include "biometrics/FormCadDIG.h"
#include "biometrics/ReaderControl.h"
#include "biometrics/controlid/ControlIdDriver.h"
#include "biometrics/controlid/ControlIdFrames.h"
#include "biometrics/controlid/ControlIdRequests.h"
#include "biometrics/controlid/ControlIdTerminals.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/ModalSeam.h"
#include "core/NetworkProbe.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "fakes/LoopbackPeer.h"
#include "fakes/controlid/ControlIdPeer.h"
#include "fakes/controlid/ControlIdPushPeer.h"
#include "support/DemoFolder.h"

#include <QAction>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The whole station on the demo folder with a main Control iD terminal, set up at start.
class ControlIdStationTest : public ::testing::Test
{
protected:
    ControlIdStationTest()
    {
        terminal.answer("/login.fcgi", R"({"session":"s3cr3tSession"})");
        terminal.answer("/create_objects.fcgi", R"({"ids":[5]})");
        demo.set(QStringLiteral("IP da catraca Control ID"), terminal.address());
        demo.set(biometrics::key::ControlIdMainPort.name(), QString::number(fakes::LoopbackPeer::freePort()));
        // the PC's address given, whatever network the machine has
        demo.set(biometrics::key::ControlIdForcedPcAddress.name(), QStringLiteral("192.0.2.10"));
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
        started = station->start();
        core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
    }
    ~ControlIdStationTest() override { core::setModalAnswerer({}); }

    qsizetype sentTo(const char *page) const
    {
        return std::count_if(terminal.requests().cbegin(), terminal.requests().cend(),
                             [page](const auto &request) { return request.target.startsWith(page); });
    }
    QToolBar *faceToolbar()
    {
        return station->window()
            .findChild<QWidget *>(QStringLiteral("Picture3"))
            ->findChild<QToolBar *>(QStringLiteral("ToolbarVs1"));
    }

    quint16 pushPort()
    {
        auto *server = dynamic_cast<biometrics::ControlIdDriver *>(station->device(handoff::DeviceFamily::ControlId));
        return server ? server->port(biometrics::ControlIdDriver::Terminal::Main) : 0;
    }

    fakes::ControlIdPeer terminal;
    testing_support::DemoFolder demo;
    std::unique_ptr<Station> station;
    bool started = false;
};

TEST_F(ControlIdStationTest, SetUpReleasedAndEnrollingOneAtATime)
{
    ASSERT_TRUE(started);
    EXPECT_TRUE(station->window().rich(1)->toPlainText().endsWith(
        QStringLiteral(" IP CONTROL ID = %1 porta %2").arg(terminal.address()).arg(pushPort())));
    // the set-up ends with the clock, having enabled the deletion and shown the face panel
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTo("/set_system_time") == 1; }, 5000));
    EXPECT_TRUE(station->window().faceButton(2)->isEnabled());
    EXPECT_FALSE(station->window().findChild<QWidget *>(QStringLiteral("Picture3"))->isHidden());

    // "Liberar acesso" sends the action alone, once
    emit station->window().fechaButtonClicked(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTo("/execute_actions") == 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(sentTo("/execute_actions"), 1);

    // while a face command's enrolment runs the face toolbar waits
    terminal.stall("/remote_enroll.fcgi");
    using Mailbox = biometrics::ReaderControl::CaixaComandoFacial;
    core::SaveSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key,
                      QStringLiteral("CADASTRAR|FACE|A00001|ANA"));
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_FALSE(faceToolbar()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return faceToolbar()->isEnabled(); }, 10000));
    EXPECT_EQ(sentTo("/remote_enroll"), 1);

    // button 2 asks for the person to delete
    QString title;
    core::setModalAnswerer([&](QDialog &dialog) {
        title = dialog.findChild<QLabel *>(QStringLiteral("LblME"))->text();
        return int(QDialog::Rejected);
    });
    station->window().faceButton(2)->trigger();
    EXPECT_EQ(title, biometrics::FormCadDIG::DeletionTitle);
    EXPECT_TRUE(faceToolbar()->isEnabled());
    EXPECT_EQ(sentTo("/destroy_objects"), 0);
}

QByteArray identified(const QByteArray &person)
{
    return fakes::ControlIdPushPeer::post("/new_user_identified.fcgi", "user_name=" + person);
}

QByteArray refusedAtOnce()
{
    return biometrics::controlid::eventAnswer(biometrics::controlid::RefusedEvent, biometrics::controlid::AcessoNegado);
}

// Ana is let in, and her member window stays open while her terminal, on the same connection,
// sends more: each identification then is answered at once with event 3, none decided, whether
// it comes alone while the window is open or pipelined behind hers, in a short or a long run.
TEST_F(ControlIdStationTest, IdentificationsOnTheConnectionDuringAMemberWindowAreRefusedAtOnce)
{
    ASSERT_TRUE(started);
    const struct
    {
        const char *name;
        int behind;        // identifications written with Ana's, in one write
        bool duringWindow; // one more sent while her window is open
    } cases[] = {{"one while the window is open", 0, true},
                 {"three in one write", 2, false},
                 {"a long run in one write", 149, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fakes::ControlIdPushPeer peer;
        ASSERT_TRUE(peer.connectTo(pushPort()));
        const int rowsBefore = historyRows();
        const int expected = 1 + c.behind + (c.duringWindow ? 1 : 0);
        QByteArray answeredWhileOpen;
        bool windowOpened = false;
        whileMemberWindowOpen([&] {
            windowOpened = true;
            if (c.duringWindow)
                peer.send(identified("A00003"));
            EXPECT_TRUE(peer.waitForAnswers(expected));
            answeredWhileOpen = peer.received();
        });
        QByteArray burst = identified("A00001");
        for (int i = 0; i < c.behind; ++i)
            burst += identified(i % 2 ? "A00003" : "A00002");
        peer.send(burst);
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowOpened && !answeredWhileOpen.isEmpty(); }));

        EXPECT_EQ(int(answeredWhileOpen.count("HTTP/1.1 200 OK")), expected);
        EXPECT_TRUE(answeredWhileOpen.startsWith("HTTP/1.1 200 OK")
                    && answeredWhileOpen.contains("{\"result\": {\"event\": 7,"));
        EXPECT_EQ(int(answeredWhileOpen.count(refusedAtOnce())), expected - 1);
        station->tick(Station::Timer::ReleaseTimeout);
        QTest::qWait(50);
        EXPECT_EQ(peer.received(), answeredWhileOpen) << "nothing answered or decided after the window";
        EXPECT_EQ(historyRows(), rowsBefore + 1);
        core::Clock::advance(600);
    }
    EXPECT_GT(demo.folder.errorLog().filter(QStringLiteral("outra decisão em andamento")).size(), 0);
}

// Terminal connections that come together replace one another, and every request is answered
// once, on its own connection: a release names only the person whose request it answers, and a
// request dropped with a replaced connection gets the denial, logged.
TEST_F(ControlIdStationTest, ConnectionsThatComeTogetherAreEachAnsweredOnTheirOwn)
{
    ASSERT_TRUE(started);
    whileMemberWindowOpen([] {});
    for (const int together : {2, 20}) {
        SCOPED_TRACE(together);
        std::vector<std::unique_ptr<fakes::ControlIdPushPeer>> peers;
        for (int i = 0; i < together; ++i) {
            peers.push_back(std::make_unique<fakes::ControlIdPushPeer>());
            ASSERT_TRUE(peers.back()->connectAndPost(pushPort(), identified(i % 2 ? "A00003" : "A00001")));
        }
        for (const auto &peer : peers)
            EXPECT_TRUE(peer->waitForAnswers(1));
        station->tick(Station::Timer::ReleaseTimeout);
        QTest::qWait(50);
        int releases = 0;
        for (int i = 0; i < together; ++i) {
            SCOPED_TRACE(i);
            const QByteArray received = peers[i]->received();
            EXPECT_EQ(peers[i]->answers(), 1);
            if (received.contains("{\"result\": {\"event\": 7,")) {
                ++releases;
                EXPECT_TRUE(i % 2 == 0 && received.contains("\"user_name\": \"ANA"));
            }
        }
        EXPECT_LE(releases, 1);
        EXPECT_GE(std::count_if(peers.cbegin(), peers.cend(),
                                [](const auto &peer) { return peer->received() == refusedAtOnce(); }),
                  together - 1);
        core::Clock::advance(600);
    }
    // Which refusal a request meets depends on whether its connection was replaced before it
    // was read or after its decision began; either is logged.
    EXPECT_FALSE(demo.folder.errorLog()
                     .filter(QRegularExpression(QStringLiteral("conexão substituída|outra decisão em andamento")))
                     .isEmpty());
}

// The PC's adapters, as the station reads them while the test runs.
struct GivenAdapters
{
    QList<core::AdaptadorRede> list;

    GivenAdapters()
    {
        core::setAdapterSource([this] { return list; });
    }
    ~GivenAdapters() { core::setAdapterSource({}); }
    GivenAdapters(const GivenAdapters &) = delete;
    GivenAdapters &operator=(const GivenAdapters &) = delete;
};

// A station that starts before the PC's network is up (loopback only) tells its Control iD
// terminal no address: the rest of the set-up goes, the status line and the error log say so;
// once the PC has an address the terminal gets it with the push port, then the online settings.
TEST(ControlIdStation, APcWithoutAddressTellsTheTerminalItsAddressOnceItHasOne)
{
    GivenAdapters adapters;
    adapters.list.append({QStringLiteral("lo"), 1, QStringLiteral("127.0.0.1"), {}, QStringLiteral("0.0.0.0")});
    fakes::ControlIdPeer terminal;
    terminal.answer("/login.fcgi", R"({"session":"s3cr3tSession"})");
    terminal.answer("/create_objects.fcgi", R"({"ids":[5]})");
    testing_support::DemoFolder demo;
    demo.set(QStringLiteral("IP da catraca Control ID"), terminal.address());
    const quint16 port = fakes::LoopbackPeer::freePort();
    demo.set(biometrics::key::ControlIdMainPort.name(), QString::number(port));
    Station station(noBroadcast(), 0);
    ASSERT_TRUE(station.start());
    const auto sentTo = [&terminal](const char *page) {
        return std::count_if(terminal.requests().cbegin(), terminal.requests().cend(),
                             [page](const auto &request) { return request.target.startsWith(page); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTo("/set_system_time") == 1; }, 5000));
    EXPECT_EQ(sentTo("/create_objects"), 0);
    for (const auto &request : terminal.requests())
        EXPECT_FALSE(request.body.contains("\"ip\"")) << request.body.constData();
    const QString status = station.window().label(core::Screen::Label::InfoExtra);
    EXPECT_TRUE(status.startsWith(QStringLiteral("ControlID {%1}: computador sem IP").arg(terminal.address())))
        << status.toStdString();
    EXPECT_EQ(demo.folder.errorLog().filter(status).size(), 1);
    EXPECT_EQ(station.window().label(core::Screen::Label::IP), QString());

    adapters.list.append({QStringLiteral("eth0"), 2, QStringLiteral("192.168.0.9"), {}, QStringLiteral("192.168.0.1")});
    auto *server = dynamic_cast<biometrics::ControlIdDriver *>(station.device(handoff::DeviceFamily::ControlId));
    ASSERT_TRUE(server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->terminals().main().busy(); }, 5000));
    EXPECT_TRUE(server->terminals().main().waitingForPcAddress());
    server->terminals().main().lookForPcAddress();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTo("/set_system_time") == 2; }, 5000));
    const auto created = std::find_if(terminal.requests().cbegin(), terminal.requests().cend(),
                                      [](const auto &request) { return request.target.startsWith("/create_objects"); });
    ASSERT_NE(created, terminal.requests().cend());
    EXPECT_EQ(created->body,
              biometrics::controlid::nodeServerBody(QStringLiteral("192.168.0.9"), QString::number(port)).toLatin1());
    EXPECT_TRUE(std::next(created)->body.contains("\"server_id\": \"5\""));
    EXPECT_EQ(station.window().label(core::Screen::Label::IP), QStringLiteral("192.168.0.9"));
    EXPECT_TRUE(
        station.window().label(core::Screen::Label::InfoExtra).startsWith(QLatin1String("ControlID online PRO")));
}

// A station told not to read the PC's address has none to send its Control iD terminal and waits
// for none: the status line and the error log name the key that gives the terminal the address.
TEST(ControlIdStation, AStationThatReadsNoPcAddressNamesTheKeyThatGivesIt)
{
    fakes::ControlIdPeer terminal;
    terminal.answer("/login.fcgi", R"({"session":"s3cr3tSession"})");
    testing_support::DemoFolder demo;
    demo.set(QStringLiteral("IP da catraca Control ID"), terminal.address());
    demo.set(core::key::SkipAddressCheck.name(), QStringLiteral("SIM"));
    demo.set(biometrics::key::ControlIdMainPort.name(), QString::number(fakes::LoopbackPeer::freePort()));
    Station station(noBroadcast(), 0);
    ASSERT_TRUE(station.start());
    auto *server = dynamic_cast<biometrics::ControlIdDriver *>(station.device(handoff::DeviceFamily::ControlId));
    ASSERT_TRUE(server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->terminals().main().busy(); }, 5000));

    const QString status = station.window().label(core::Screen::Label::InfoExtra);
    EXPECT_EQ(status, QStringLiteral("ControlID {%1}: IP do computador não lido; informe-o para enviar servidor e "
                                     "configurações online (chave \"Enviar IP fixo do computador para o Control ID\" "
                                     "da seção \"Geral\" em %2)")
                          .arg(terminal.address(), demo.folder.iniPath()));
    EXPECT_EQ(demo.folder.errorLog().filter(status).size(), 1);
    EXPECT_FALSE(server->terminals().main().waitingForPcAddress());
}

} // namespace
