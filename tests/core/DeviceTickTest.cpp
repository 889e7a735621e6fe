/*
 * Tests DeviceTick's periodic Timer3_Timer step using fake sockets that write each state query and
 * each restart into one shared journal, so the order of the tick's steps can be read off that
 * journal. The tick queries the watched Intelbras, Control iD listener and Toletus sockets and
 * restarts the listener when it has dropped. It writes a socket mark to the Sockets label, then
 * runs the banner and Passo steps. The Flag label must come through unchanged. A step that throws
 * is written to the station folder's error log, and the remaining steps still run.
 */
#include "core/DeviceTick.h"

#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>
#include <stdexcept>

using core::DeviceTick;
using core::Screen;
using core::WatchedSocket;

namespace {

// A socket that answers the state it is given and notes each use in the shared journal.
class FakeSocket : public WatchedSocket
{
public:
    FakeSocket(QString name, QStringList &journal) : m_name(std::move(name)), m_journal(journal) {}
    // winsockState is const, yet it can journal because m_journal is a reference; the const
    // applies only to the reference, not to the list it names.
    int winsockState() const override
    {
        m_journal << m_name + QStringLiteral(" state");
        return state;
    }
    void listenAgain() override { m_journal << m_name + QStringLiteral(" listen again"); }

    // Connected by default, so a socket is restarted only when a test sets a dropped state.
    int state = WatchedSocket::Connected;

private:
    QString m_name;
    QStringList &m_journal;
};

class DeviceTickTest : public ::testing::Test
{
protected:
    DeviceTickTest()
    {
        // A known Flag value, so any overwrite by the tick shows up.
        screen.labels[Screen::Label::Flag] = QStringLiteral("L");
        tick.setBannerStep([this] { journal << QStringLiteral("banner"); });
        tick.setPassoPoll([this] { journal << QStringLiteral("passo"); });
    }

    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    // journal is declared before the sockets that hold a reference to it, and screen before tick,
    // because members are built in declaration order.
    QStringList journal;
    FakeSocket intelbras{QStringLiteral("intelbras"), journal};
    FakeSocket controlId{QStringLiteral("control id"), journal};
    FakeSocket toletus{QStringLiteral("toletus"), journal};
    DeviceTick tick{screen};
};

TEST_F(DeviceTickTest, RunsItsStepsInOrderAndKeepsTheFreeAccessMark)
{
    tick.watchIntelbras(&intelbras);
    tick.watchControlIdListener(&controlId);
    tick.watchToletus(&toletus);
    // Only the listener is Closing, so its "listen again" entry must come right after its state
    // query and before Toletus is asked.
    controlId.state = WatchedSocket::Closing;

    tick.Timer3_Timer();

    EXPECT_EQ(journal, (QStringList{QStringLiteral("intelbras state"), QStringLiteral("control id state"),
                                    QStringLiteral("control id listen again"), QStringLiteral("toletus state"),
                                    QStringLiteral("banner"), QStringLiteral("passo")}));
    EXPECT_EQ(screen.labels[Screen::Label::Flag], QStringLiteral("L"));
}

TEST_F(DeviceTickTest, TheListenerIsRestartedOnlyWhenItDropped)
{
    tick.watchControlIdListener(&controlId);
    // Error, Closing and Closed count as dropped; Listening and Connected don't. With only the
    // listener watched, the Sockets label shows its state as a number.
    const struct
    {
        int state;
        bool restarted;
    } cases[] = {{WatchedSocket::Error, true},
                 {WatchedSocket::Closing, true},
                 {WatchedSocket::Closed, true},
                 {WatchedSocket::Listening, false},
                 {WatchedSocket::Connected, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        journal.clear();
        controlId.state = c.state;
        tick.Timer3_Timer();
        EXPECT_EQ(journal.contains(QStringLiteral("control id listen again")), c.restarted);
        EXPECT_EQ(screen.labels[Screen::Label::Sockets], QString::number(c.state));
    }
}

// With both watched, the mark joins the listener's state and Toletus's with "·": Listening and
// Connected give "2·7". With Intelbras and Toletus, the Toletus mark is written last and is the
// one that stays.
TEST_F(DeviceTickTest, TheMarksShowTheListenerAndTheToletusSocketTogether)
{
    const struct
    {
        const char *name;
        bool withControlId;
        bool withIntelbras;
        QString mark;
    } cases[] = {
        {"Control iD listening, Toletus connected", true, false, QStringLiteral("2·7")},
        {"Toletus alone", false, false, QStringLiteral("7")},
        {"Intelbras and Toletus: the later mark stays", false, true, QStringLiteral("7")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tick per case keeps earlier watches from carrying over; the screen is shared,
        // hence the reset below.
        DeviceTick fresh{screen};
        controlId.state = WatchedSocket::Listening;
        intelbras.state = WatchedSocket::Listening;
        fresh.watchControlIdListener(c.withControlId ? &controlId : nullptr);
        fresh.watchIntelbras(c.withIntelbras ? &intelbras : nullptr);
        fresh.watchToletus(&toletus);
        screen.labels[Screen::Label::Sockets] = QStringLiteral("0·0");

        fresh.Timer3_Timer();

        EXPECT_EQ(screen.labels[Screen::Label::Sockets], c.mark);
        EXPECT_EQ(screen.labels[Screen::Label::Flag], QStringLiteral("L"));
    }
}

TEST_F(DeviceTickTest, AFailingStepIsLoggedAndTheTickGoesOn)
{
    // Replaces the fixture's banner step with one that throws: its journal entry disappears, Passo
    // still runs, and exactly one error line carries the exception's text.
    tick.setBannerStep([] { throw std::runtime_error("banner broke"); });
    tick.Timer3_Timer();
    EXPECT_EQ(journal, QStringList{QStringLiteral("passo")});
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog().first().contains(QStringLiteral("banner broke")))
        << folder.errorLog().first().toStdString();
}

} // namespace
