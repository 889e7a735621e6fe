/*
 * Starts both terminals through ControlIdTerminals against fake peers, with the release settings
 * written to a fresh ini. It checks the release action each terminal gets, that the second
 * terminal is still released when the main one is unreachable, and the login body built from the
 * settings. Each test first waits until neither terminal is busy, so both logins have ended. It
 * then calls EnviaLiberacaoControlID and waits until an execute_actions request is the last one a
 * peer saw.
 */
#include "biometrics/controlid/ControlIdKeys.h"
#include "biometrics/controlid/ControlIdTerminals.h"
#include "core/settings/SettingKeys.h"
#include "core/StationState.h"

#include "fakes/controlid/ControlIdPeer.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace biometrics::controlid;

namespace {

// Long enough for a request answered on a loaded machine under the sanitizers; a stalled
// terminal still ends within it.
constexpr int TerminalsLimitMs = 2000;

// Both terminals logged in, then released with the given commands.
bool actionSent(const fakes::ControlIdPeer &terminal)
{
    // True once the newest request is the release action; an empty request list counts as not
    // sent.
    return !terminal.requests().isEmpty() && terminal.requests().last().target.startsWith("/execute_actions");
}

// Members are built in order: terminals comes after the screen and station it is given, and it is
// destroyed before the peers it talks to.
struct Released
{
    fakes::ControlIdPeer main;
    fakes::ControlIdPeer second;
    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    core::StationState station;
    ControlIdTerminals terminals{{screen, [] {}, [] {}}, station, TerminalsLimitMs};

    Released(const QString &mainCommand, const QString &secondCommand, bool withSecond = true)
    {
        main.answer("/login.fcgi", "{\"session\":\"MAIN\"}");
        second.answer("/login.fcgi", "{\"session\":\"AUX1\"}");
        folder.writeIni({QStringLiteral("[Geral]"),
                         QStringLiteral("Comando de liberação (0 é o padrão/1/2/3/4)=") + mainCommand,
                         QStringLiteral("Comando de liberação coletor separado=") + secondCommand,
                         QStringLiteral("IP da catraca caso tenha coletor separado=")
                             + (withSecond ? second.address() : QString())});
        terminals.start(main.address(), withSecond ? second.address() : QString(), QStringLiteral("3001"),
                        QStringLiteral("3002"));
        // setUp is false when either terminal is still busy after five seconds; the release is
        // sent anyway, and the test reports the failure through setUp.
        setUp = QTest::qWaitFor([&] { return !terminals.main().busy() && !terminals.second().busy(); }, 5000);
        terminals.EnviaLiberacaoControlID();
    }
    bool setUp = false;

    static QByteArray action(const fakes::ControlIdPeer &terminal)
    {
        // Returns an empty array when no action arrives within five seconds, which then fails the
        // comparison.
        if (!QTest::qWaitFor([&] { return actionSent(terminal); }, 5000))
            return {};
        const auto &last = terminal.requests().last();
        return last.target + " " + last.body;
    }
};

QByteArray body(const char *action, const char *parameters)
{
    // Builds the exact text the terminals send, spacing included, because the tests compare bytes.
    return QByteArray("{ \"actions\":[ { \"action\":\"") + action + "\", \"parameters\":\"" + parameters + "\" } ] }";
}

} // namespace

TEST(ControlIdTerminals, ReleaseActionsBySettings)
{
    // Command 0 and any unparsed word give allow=both, 1 gives anticlockwise, 2 clockwise, 3 the
    // door and 4 sec_box. An empty second command follows the main one, as the first two cases
    // show.
    const struct
    {
        const char *mainCommand;
        const char *secondCommand;
        QByteArray mainBody;
        QByteArray secondBody;
    } cases[] = {
        {"0", "", body("catra", "allow=both"), body("catra", "allow=both")},
        {"3", "", body("door", "door=1"), body("door", "door=1")},
        {"1", "2", body("catra", "allow=anticlockwise"), body("catra", "allow=clockwise")},
        {"word", "4", body("catra", "allow=both"), body("sec_box", "id=65793, reason=3")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mainCommand);
        Released released(QString::fromLatin1(c.mainCommand), QString::fromLatin1(c.secondCommand));
        EXPECT_TRUE(released.setUp);
        EXPECT_EQ(Released::action(released.main), "/execute_actions.fcgi?session=MAIN " + c.mainBody);
        EXPECT_EQ(Released::action(released.second), "/execute_actions.fcgi?session=AUX1 " + c.secondBody);
        // The status line shows the main command upper-cased (word appears as WORD), then " - "
        // and the body sent.
        EXPECT_EQ(released.screen.label(core::Screen::Label::InfoExtra), QString::fromLatin1(c.mainCommand).toUpper()
                                                                             + QStringLiteral(" - ")
                                                                             + QString::fromLatin1(c.mainBody));
    }
}

TEST(ControlIdTerminals, SecondTerminalIsReleasedWhenTheMainOneFails)
{
    fakes::ControlIdPeer second;
    testing_support::StationFolder folder;
    folder.writeIni(
        {QStringLiteral("[Geral]"), QStringLiteral("IP da catraca caso tenha coletor separado=") + second.address()});
    testing_support::RecordingScreen screen;
    core::StationState station;
    ControlIdTerminals terminals{{screen, [] {}, [] {}}, station, TerminalsLimitMs};
    // The peer is destroyed at the end of the block, leaving a port no one listens on for the main
    // terminal.
    quint16 gonePort = 0;
    {
        fakes::ControlIdPeer gone;
        gonePort = gone.port();
    }
    terminals.start(QStringLiteral("127.0.0.1:%1").arg(gonePort), second.address(), QStringLiteral("3001"),
                    QStringLiteral("3002"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !terminals.main().busy() && !terminals.second().busy(); }, 5000));
    terminals.EnviaLiberacaoControlID();
    ASSERT_TRUE(QTest::qWaitFor([&] { return actionSent(second); }, 5000));
    // the second terminal's login failed too (its answer "{}"): the empty session still goes
    EXPECT_EQ(second.requests().last().target, "/execute_actions.fcgi?session=");
}

TEST(ControlIdTerminals, TheLoginComesFromTheSettingsWithItsCaseKept)
{
    // With no keys a default login fills both fields. Keys that are set keep their case, and a
    // quote in the password is escaped in the JSON body.
    const struct
    {
        QStringList keys;
        QByteArray body;
    } cases[] = {
        {{}, R"({"login": "roziv","password": "roziv"})"},
        {{biometrics::key::ControlIdUser.name() + QStringLiteral("=Admin"),
          biometrics::key::ControlIdPassword.name() + QStringLiteral("=Se\"nHa")},
         R"({"login": "Admin","password": "Se\"nHa"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        fakes::ControlIdPeer terminal;
        testing_support::StationFolder folder;
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + c.keys);
        testing_support::RecordingScreen screen;
        // With the log visible, the last check holds that even a shown log never carries part of
        // the password.
        screen.logVisible = true;
        core::StationState station;
        ControlIdTerminals terminals{{screen, [] {}, [] {}}, station, TerminalsLimitMs};
        terminals.start(terminal.address(), {}, QStringLiteral("3001"), QStringLiteral("3002"));
        // Waits for the login request alone, so its body is checked before the session has
        // finished.
        ASSERT_TRUE(terminal.waitForRequests(1));
        EXPECT_EQ(terminal.requests().first().body, c.body);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !terminals.main().busy(); }, 5000));
        EXPECT_FALSE(screen.log1.join(u'|').contains(QStringLiteral("nHa")));
    }
}
