/*
 * Drives one terminal session against a fake terminal peer and checks three things: which pages
 * are requested and in what order, what their bodies hold, and what reaches the recording screen.
 * The fake peer answers each page with canned JSON or stalls it. Each test builds a session for
 * the main or the second terminal from the fixture's parts and starts it with settings. It then
 * pumps the event loop through ends until the session is no longer busy. The fixture fixes the
 * clock so the system-time body is known, and the two callbacks in the parts only count their
 * calls. Several checks also hold that neither the session key nor the password appears in
 * anything shown.
 */
#include "biometrics/controlid/ControlIdSession.h"

#include "core/Clock.h"
#include "core/TextHelpers.h"
#include "fakes/controlid/ControlIdPeer.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace biometrics::controlid;
using Label = core::Screen::Label;

namespace {

// Long enough for a request answered on a loaded machine under the sanitizers; a stalled
// terminal still ends within it.
constexpr int SessionLimitMs = 2000;
// The session key the fake login hands out; later checks look for it in request targets and make
// sure it never reaches the screen.
const QByteArray Session = "apx7NM2CErTcvXpuvExuzaZ9";

class ControlIdSessionTest : public ::testing::Test
{
protected:
    // Every test starts with a login that yields Session and an object creation that yields ids. A
    // test changes one page's answer by calling answer for it again before the session starts.
    ControlIdSessionTest()
    {
        // A fixed clock makes the set_system_time body exact; the destructor goes back to system
        // time so later tests see the real clock.
        core::Clock::setFixed(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 42)));
        terminal.answer("/login.fcgi", "{\"session\":\"" + Session + "\"}");
        terminal.answer("/create_objects.fcgi", "{\"ids\":[42]}");
    }
    ~ControlIdSessionTest() override { core::Clock::useSystemTime(); }

    ControlIdSession::Settings settings() const
    {
        ControlIdSession::Settings s;
        s.address = terminal.address();
        s.port = QStringLiteral("3001");
        // The PC's address is read through a callback, so a test can change what it returns
        // between calls; a null callback means the address is not read at all.
        s.localPcAddress = [] { return QStringLiteral("192.168.0.5"); };
        s.user = QStringLiteral("roziv");
        s.password = QStringLiteral("pw-secret");
        // With stationIdentifies true the face panel callback stays uncalled, as the first test
        // checks.
        s.stationIdentifies = true;
        s.operationMode = QStringLiteral("Both");
        return s;
    }
    // Pumps events for up to five seconds, longer than SessionLimitMs, so a session that keeps its
    // limit ends before this gives up; false means it stayed busy.
    bool ends(ControlIdSession &session)
    {
        return QTest::qWaitFor([&] { return !session.busy(); }, 5000);
    }
    QList<QByteArray> targets() const
    {
        QList<QByteArray> list;
        for (const auto &request : terminal.requests())
            list << request.target;
        return list;
    }
    // Joins every log line, message and label, so one contains check covers all screen output.
    QString everythingShown() const
    {
        QString all = screen.log1.join(u'|') + screen.log2.join(u'|');
        for (const auto &message : screen.messages)
            all += message.text;
        for (const QString &label : screen.labels)
            all += label;
        return all;
    }

    fakes::ControlIdPeer terminal;
    testing_support::RecordingScreen screen;
    int deleteFaceEnabled = 0;
    int facePanelShown = 0;
    // The two callbacks only count calls; tests compare the counts with 0 or 1.
    ControlIdSession::Parts parts{screen, [this] { ++deleteFaceEnabled; }, [this] { ++facePanelShown; }};
};

} // namespace

TEST_F(ControlIdSessionTest, MainTerminalIsLoggedInAndSetUp)
{
    ControlIdSession session(ControlIdSession::Terminal::Main, parts, SessionLimitMs);
    session.InicializaCatracaControlID(settings());
    ASSERT_TRUE(ends(session));

    EXPECT_EQ(session.session(), QString::fromLatin1(Session));
    const QByteArray withSession = "?session=" + Session;
    // The login goes bare, and every later page carries the session as a query parameter: the
    // creation, ten configuration pages, then the clock.
    QList<QByteArray> expected{"/login.fcgi", "/create_objects.fcgi" + withSession};
    for (int i = 0; i < 10; ++i)
        expected << "/set_configuration.fcgi" + withSession;
    expected << "/set_system_time.fcgi" + withSession;
    EXPECT_EQ(targets(), expected);
    EXPECT_EQ(terminal.requests().first().body, "{\"login\": \"roziv\",\"password\": \"pw-secret\"}");
    EXPECT_EQ(terminal.requests()[1].body,
              nodeServerBody(QStringLiteral("192.168.0.5"), QStringLiteral("3001")).toLatin1());
    EXPECT_EQ(terminal.requests().last().body,
              "{    \"day\":7,    \"month\":3,    \"year\":2026,   \"hour\":9,   \"minute\":5,   \"second\":10 }");

    // Face deletion is enabled after a creation that returned ids; without ids it stays at 0, as
    // CreationWithoutIdsSkipsTheOnlineSettings shows.
    EXPECT_EQ(deleteFaceEnabled, 1);
    EXPECT_EQ(facePanelShown, 0); // the station identifies
    // The status shows the terminal's address and the session masked to its last four characters,
    // never the whole key.
    EXPECT_EQ(screen.label(Label::InfoExtra),
              QStringLiteral("ControlID online PRO {%1} Sessão {%2}")
                  .arg(terminal.address(), core::maskAllButLast(QString::fromLatin1(Session), 4)));
    EXPECT_TRUE(screen.log1.first().endsWith(QStringLiteral(" A: CriaServidoControlID concluído\r\n")));
    EXPECT_FALSE(everythingShown().contains(QString::fromLatin1(Session)));
    EXPECT_FALSE(everythingShown().contains(QLatin1String("pw-secret")));
}

TEST_F(ControlIdSessionTest, SecondTerminalTakesItsOwnPortAndShowsNoPanel)
{
    ControlIdSession session(ControlIdSession::Terminal::Second, parts, SessionLimitMs);
    auto s = settings();
    s.port = QStringLiteral("3002");
    // The forced address replaces what localPcAddress returns in the server body, and the IP label
    // marks it with an F: prefix.
    s.forcedPcAddress = QStringLiteral("10.0.0.7");
    session.InicializaCatracaControlID(s);
    ASSERT_TRUE(ends(session));
    EXPECT_EQ(terminal.requests()[1].body,
              nodeServerBody(QStringLiteral("10.0.0.7"), QStringLiteral("3002")).toLatin1());
    EXPECT_EQ(screen.label(Label::IP), QStringLiteral("F:10.0.0.7"));
    EXPECT_EQ(deleteFaceEnabled, 1);
    EXPECT_EQ(facePanelShown, 0);
    // The second terminal writes to the second log with a B: tag and the AUX suffix, leaving the
    // first log empty.
    EXPECT_TRUE(screen.log1.isEmpty());
    EXPECT_TRUE(screen.log2.first().endsWith(QStringLiteral(" B: CriaServidoControlID_AUX concluído\r\n")));
    EXPECT_TRUE(screen.label(Label::InfoExtra).startsWith(QLatin1String("ControlID online PRO AUX {")));
}

TEST_F(ControlIdSessionTest, TerminalThatIdentifiesShowsTheFacePanel)
{
    ControlIdSession session(ControlIdSession::Terminal::Main, parts, SessionLimitMs);
    auto s = settings();
    s.stationIdentifies = false;
    s.operationMode.clear();
    session.InicializaCatracaControlID(s);
    ASSERT_TRUE(ends(session));
    EXPECT_EQ(facePanelShown, 1);
    // Login and creation, seven plus one further pages, and the clock make 11 in all, against 13
    // in the first test, where an operation mode is set and the station identifies.
    EXPECT_EQ(terminal.requests().size(), 2 + 7 + 1 + 1);
    // An empty operation mode is logged with empty braces.
    EXPECT_TRUE(screen.log1.join(u'|').contains(QStringLiteral(" A: Sentido de liberação não configurado {}")));
}

TEST_F(ControlIdSessionTest, CreationWithoutIdsSkipsTheOnlineSettings)
{
    // Replaces the fixture's creation answer with one that has no ids.
    terminal.answer("/create_objects.fcgi", "{\"error\":\"no ids\"}");
    ControlIdSession session(ControlIdSession::Terminal::Main, parts, SessionLimitMs);
    session.InicializaCatracaControlID(settings());
    ASSERT_TRUE(ends(session));
    // Without ids the server's online settings are left out, so only login, creation and three
    // pages are sent.
    EXPECT_EQ(terminal.requests().size(), 2 + 3); // mode, password mode, clock
    ASSERT_FALSE(screen.messages.isEmpty());
    // The terminal's raw answer is shown under a ControlID: heading, so the user sees why the
    // creation failed.
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("ControlID:\r\n{\"error\":\"no ids\"}"));
    EXPECT_EQ(deleteFaceEnabled, 0);
}

TEST_F(ControlIdSessionTest, LoginsThatFailSetNothingUp)
{
    const struct
    {
        const char *name;
        QByteArray answer;
    } cases[] = {
        {"session inside an error", "{\"error\":\"invalid session\"}"},
        {"not JSON", "session"},
        {"empty session", "{\"session\":\"\"}"},
        {"no answer body", ""},
        {"wrong type", "{\"session\":[1]}"},
    };
    // Each case gets its own peer and screen, so request counts and messages start from zero.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fakes::ControlIdPeer refusing;
        refusing.answer("/login.fcgi", c.answer);
        testing_support::RecordingScreen own;
        ControlIdSession session(ControlIdSession::Terminal::Main, {own, [] {}, [] {}}, SessionLimitMs);
        auto s = settings();
        s.address = refusing.address();
        session.InicializaCatracaControlID(s);
        ASSERT_TRUE(ends(session));
        // Only the login goes out: nothing follows a refused login, yet the address is still kept
        // for display.
        EXPECT_EQ(refusing.requests().size(), 1);
        EXPECT_TRUE(session.session().isEmpty());
        EXPECT_EQ(session.address(), refusing.address());
        ASSERT_FALSE(own.messages.isEmpty());
        EXPECT_EQ(own.messages.last().text, QStringLiteral("FALHA NA CONEXÃO CONTROL ID"));
    }
}

TEST_F(ControlIdSessionTest, StalledTerminalEndsTheChainWithinTheBound)
{
    terminal.stall("/set_configuration.fcgi");
    ControlIdSession session(ControlIdSession::Terminal::Main, parts, SessionLimitMs);
    // A 20 ms UI timer counts ticks; more than three while waiting shows the requests never block
    // the event loop.
    int ticks = 0;
    QTimer ui;
    QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
    ui.start(20);
    session.InicializaCatracaControlID(settings());
    // Busy right after the call: the chain runs asynchronously, not inside
    // InicializaCatracaControlID.
    EXPECT_TRUE(session.busy());
    ASSERT_TRUE(ends(session));
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(terminal.requests().size(), 3); // the chain stops at the stalled request
    // The session from the login survives the stall of a later page.
    EXPECT_EQ(session.session(), QString::fromLatin1(Session));
}

TEST_F(ControlIdSessionTest, UnansweredLoginShowsTheConnectionFailure)
{
    // With the login never answered, the session limit ends the wait; the second terminal's
    // failure message carries the AUX suffix.
    terminal.stall("/login.fcgi");
    ControlIdSession session(ControlIdSession::Terminal::Second, parts, SessionLimitMs);
    session.InicializaCatracaControlID(settings());
    ASSERT_TRUE(ends(session));
    EXPECT_EQ(terminal.requests().size(), 1);
    EXPECT_TRUE(session.session().isEmpty());
    ASSERT_FALSE(screen.messages.isEmpty());
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("FALHA NA CONEXÃO CONTROL ID AUX"));
}

// A PC without an address the terminal can reach (its network not up yet, or only loopback)
// tells the terminal none: the set-up leaves out the server and its online settings, the log,
// the error log and the status line say so, and once the PC has an address the server goes with
// it and the online settings follow. A forced address the terminal cannot reach is never sent
// and not waited on; nor is the PC's address where it is not read: the status line names the
// key to set instead.
TEST_F(ControlIdSessionTest, APcAddressTheTerminalCannotReachIsNeverSent)
{
    const struct
    {
        const char *name;
        QString local;
        QString forced;
        bool waits;
        bool read = true; // the PC's address is read
    } cases[] = {
        {"no address", {}, {}, true},
        {"only loopback", QStringLiteral("127.0.0.1"), {}, true},
        {"unspecified", QStringLiteral("0.0.0.0"), {}, true},
        {"forced loopback", QStringLiteral("192.168.0.5"), QStringLiteral("127.0.0.1"), false},
        {"forced localhost", QStringLiteral("192.168.0.5"), QStringLiteral("localhost"), false},
        {"the PC's address not read", {}, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh station folder, because the status ends with the path of its ini
        // file and the error log must hold exactly one entry.
        testing_support::StationFolder folder;
        folder.writeIni({QStringLiteral("[Geral]")});
        fakes::ControlIdPeer peer;
        peer.answer("/login.fcgi", "{\"session\":\"" + Session + "\"}");
        peer.answer("/create_objects.fcgi", "{\"ids\":[42]}");
        testing_support::RecordingScreen own;
        ControlIdSession session(ControlIdSession::Terminal::Main, {own, [] {}, [] {}}, SessionLimitMs);
        // Captured by reference, so the callback returns whatever the test assigns later, as when
        // a network comes up.
        QString pcAddress = c.local;
        auto s = settings();
        s.address = peer.address();
        s.forcedPcAddress = c.forced;
        if (c.read)
            s.localPcAddress = [&pcAddress] { return pcAddress; };
        else
            s.localPcAddress = nullptr;
        session.InicializaCatracaControlID(s);
        ASSERT_TRUE(ends(session));

        QList<QByteArray> pages;
        // Targets are compared without their session query, and no body may carry an ip field in
        // any case.
        for (const auto &request : peer.requests()) {
            pages << request.target.split('?').first();
            EXPECT_FALSE(request.body.contains("\"ip\"")) << request.body.constData();
        }
        // the operation mode, the password mode and the clock still go
        EXPECT_EQ(pages, QList<QByteArray>({"/login.fcgi", "/set_configuration.fcgi", "/set_configuration.fcgi",
                                            "/set_system_time.fcgi"}));
        const QString status = own.label(Label::InfoExtra);
        // Picks the expected text: an address that is not read comes first. Otherwise, with no
        // forced address the PC has none; with one, the forced address is unreachable.
        const QString said =
            !c.read ? QStringLiteral("IP do computador não lido; informe-o para enviar servidor e configurações online")
            : c.forced.isEmpty()
                ? QStringLiteral("computador sem IP; servidor e configurações online enviados quando houver")
                : QStringLiteral("inalcançável pelo terminal");
        EXPECT_TRUE(status.contains(said)) << status.toStdString();
        EXPECT_TRUE(status.endsWith(QStringLiteral("(chave \"Enviar IP fixo do computador para o Control ID\" da "
                                                   "seção \"Geral\" em %1)")
                                        .arg(folder.iniPath())))
            << status.toStdString();
        EXPECT_TRUE(own.log1.join(u'|').contains(status));
        const QStringList logged = folder.errorLog();
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.first().contains(status)) << logged.first().toStdString();
        // Only cases where the address is read and no address is forced keep waiting; the rest
        // stop here.
        EXPECT_EQ(session.waitingForPcAddress(), c.waits);
        if (!c.waits)
            continue;

        // still none: nothing more goes
        session.lookForPcAddress();
        // Four requests so far (login, two configuration pages, clock); a look that still finds no
        // address adds none.
        EXPECT_EQ(peer.requests().size(), 4);
        // the network comes up
        pcAddress = QStringLiteral("192.168.0.9");
        session.lookForPcAddress();
        EXPECT_FALSE(session.waitingForPcAddress());
        ASSERT_TRUE(ends(session));
        ASSERT_GT(peer.requests().size(), 5);
        // The fifth request carries the server with the new address, and the sixth carries the
        // online settings naming server_id.
        EXPECT_EQ(peer.requests().at(4).body,
                  nodeServerBody(QStringLiteral("192.168.0.9"), QStringLiteral("3001")).toLatin1());
        EXPECT_TRUE(peer.requests().at(5).body.contains("server_id"));
        EXPECT_EQ(own.label(Label::IP), QStringLiteral("192.168.0.9"));
        EXPECT_TRUE(own.label(Label::InfoExtra).startsWith(QLatin1String("ControlID online PRO {")));
    }
}
