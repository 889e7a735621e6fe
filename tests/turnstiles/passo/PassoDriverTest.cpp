/*
 * Drives PassoDriver against PassoPeer, which the ini names as the library, with a PinBox whose
 * decision records the box text. Each test opens the line with a number of terminals and then runs
 * polls. A poll reads the terminals away from the caller and emits pollEnded, which the fixture
 * counts so a test can wait for a tick to finish. The peer's journal records every library call,
 * and scripted answers or delays stand in for failures and hangs. A decision already under way is
 * simulated through the deciding flag that the PinBox queries.
 */
#include "turnstiles/passo/PassoDriver.h"

#include "fakes/passo/PassoPeer.h"
#include "handoff/PinBox.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "turnstiles/passo/PassoKeys.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTest>
#include <gtest/gtest.h>

using turnstiles::PassoDriver;

namespace {

// Read calls are left out of most journal checks, because a poll makes one per terminal.
const QString Reads = QStringLiteral("ReadFromTerm");

// The terminals through the library's stand-in, a PIN box whose decision notes what it was
// handed, and a short bound on every call.
class PassoDriverTest : public ::testing::Test
{
protected:
    PassoDriverTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"),
                         turnstiles::key::PassoLibrary.name() + QLatin1Char('=') + fakes::PassoPeer::file()});
        // Counts finished polls; poll() and the hang test wait on this count rather than on
        // elapsed time.
        QObject::connect(&terminals, &PassoDriver::pollEnded, [this] { ++pollsEnded; });
    }

    // The line opened with `count` terminals, as the start-up does.
    void open(int count)
    {
        standIn.terminals(count);
        ASSERT_EQ(terminals.StartCom(), 0);
        ASSERT_EQ(terminals.NTerm(), count);
        terminals.start();
        // Clears the start-up calls from the journal, so each test sees only the calls its own
        // steps cause.
        standIn.reset();
    }

    // One tick's poll, to its end.
    void poll()
    {
        // Waits for pollEnded to rise past the count taken before the call, because
        // terminals.poll() can return before the reading is over.
        const int before = pollsEnded;
        terminals.poll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pollsEnded > before; }, 5000));
    }

    QStringList calls() { return standIn.journalWithout({Reads}); }
    QString infoExtra() const { return screen.label(core::Screen::Label::InfoExtra); }

    testing_support::StationFolder folder;
    fakes::PassoPeer standIn;
    testing_support::RecordingScreen screen;
    QLineEdit txtSenha;
    QStringList decided;
    bool deciding = false;
    std::function<void()> duringDecision;
    // The decision records the box text and then runs duringDecision once. std::exchange clears
    // the hook before running it, so a poll nested inside the hook cannot run it again, and the
    // test can tell the hook has finished once it is empty.
    handoff::PinBox pinBox{{&txtSenha, {}, nullptr}, screen, [this] {
                               decided << txtSenha.text();
                               if (duringDecision)
                                   std::exchange(duringDecision, nullptr)();
                           }};
    // Runs during construction, after pinBox exists and before terminals is built, so the driver
    // sees the deciding query from the start.
    const bool decidingQuerySet = [this] {
        pinBox.setDecidingQuery([this] { return deciding; });
        return true;
    }();
    PassoDriver terminals{{screen, pinBox}, {300, 300}};
    int pollsEnded = 0;
};

TEST_F(PassoDriverTest, TheStartUpGetsTheLibrarysAnswerOrNoneInTime)
{
    const struct
    {
        const char *name;
        int scripted;
        int delayMs;
        int answer;
    } cases[] = {
        {"open", 0, 0, 0},
        {"port not found", 2, 0, 2},
        {"port busy", 5, 0, 5},
        {"no answer within the bound", 0, 5000, PassoDriver::NoAnswer},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PassoDriver fresh{{screen, pinBox}, {200, 200}};
        standIn.script("StartCom", c.scripted);
        standIn.delay("StartCom", c.delayMs);
        QElapsedTimer waited;
        waited.start();
        // StartCom returns the scripted code, or NoAnswer when the 5000 ms delay outlasts the
        // driver's bound; either way it must come back in under 2 s.
        EXPECT_EQ(fresh.StartCom(), c.answer);
        EXPECT_LT(waited.elapsed(), 2000);
        standIn.wake();
        fresh.start();
        // Only an answer of 0 brings the driver Online; a scripted code or no answer leaves it
        // Failed.
        EXPECT_EQ(fresh.state(), c.answer == 0 ? devices::Device::State::Online : devices::Device::State::Failed);
    }
}

TEST_F(PassoDriverTest, AMissingLibraryIsNoAnswerAndLogged)
{
    folder.writeIni(
        {QStringLiteral("[Geral]"), turnstiles::key::PassoLibrary.name() + QStringLiteral("=naoexiste.so")});
    // A library that cannot be loaded gives NoAnswer and zero terminals, and writes one error line
    // naming the file.
    EXPECT_EQ(terminals.StartCom(), PassoDriver::NoAnswer);
    EXPECT_EQ(terminals.NTerm(), 0);
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog().first().contains(QStringLiteral("naoexiste.so")));
}

// Every terminal is read, the served one's reading handed over; each shows masked.
TEST_F(PassoDriverTest, TheServedTerminalsReadingIsHandedOverOthersAreShown)
{
    // Terminal 0 is the served one; the readings on terminals 1 and 39 are only shown masked, one
    // star per digit, so 55501 shows as five stars.
    open(40);
    standIn.pushReading(1, "55501");
    standIn.pushReading(39, "77739");
    poll();
    EXPECT_EQ(standIn.count(Reads), 40);
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(infoExtra(), QStringLiteral("*****"));

    standIn.reset();
    // The reading stops at the NUL byte, so only 123456 reaches the decision; apart from the
    // reads, the one call is the CommError check.
    standIn.pushReading(0, QByteArray("123456\0garbage", 14));
    poll();
    EXPECT_EQ(decided, QStringList{QStringLiteral("123456")});
    EXPECT_EQ(calls(), QStringList{QStringLiteral("CommError()")});
}

TEST_F(PassoDriverTest, NoTerminalsStillChecksTheLine)
{
    // With zero terminals nothing is read, but the poll still checks the line with CommError.
    open(0);
    poll();
    EXPECT_EQ(standIn.journal(), QStringList{QStringLiteral("CommError()")});
}

// The turn ends the tick: the other terminal is read next time, the line not checked now.
TEST_F(PassoDriverTest, GirouEndsThePoll)
{
    open(2);
    standIn.pushReading(0, "GIROU");
    standIn.pushReading(1, "4321");
    poll();
    // GIROU on terminal 0 stops the poll after one read, before terminal 1 is read and before
    // CommError is called.
    EXPECT_EQ(standIn.journal(), QStringList{QStringLiteral("ReadFromTerm(0)")});

    poll();
    // The next poll reaches terminal 1, whose four digits show as four stars, and checks the line
    // once.
    EXPECT_EQ(infoExtra(), QStringLiteral("****"));
    EXPECT_EQ(standIn.count(QStringLiteral("CommError")), 1);
}

TEST_F(PassoDriverTest, ACommunicationFailureRestartsTheLine)
{
    open(1);
    // A nonzero CommError makes the driver close the line, reopen it and log one error. The next
    // poll, after the script is reset, only checks the line.
    standIn.script("CommError", 3);
    poll();
    EXPECT_EQ(calls(),
              (QStringList{QStringLiteral("CommError()"), QStringLiteral("EndCom()"), QStringLiteral("StartCom()")}));
    EXPECT_EQ(folder.errorLog().size(), 1);

    standIn.reset();
    poll();
    EXPECT_EQ(calls(), QStringList{QStringLiteral("CommError()")});
}

TEST_F(PassoDriverTest, AnswersGoToTerminalZero)
{
    open(2);
    devices::ReleaseRequest request;
    // Both answers go to terminal 0. A release with no text carries the fixed words after S, and
    // the denial carries the request text after N.
    terminals.release(request);
    request.text = QStringLiteral("TERCEIRIZADO    EXCLUIDO        ");
    terminals.deny(request);
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("SendToTerm")) == 2; }, 5000));
    EXPECT_EQ(standIn.journal(), (QStringList{QStringLiteral("SendToTerm(0, \"S     ACESSO         LIBERADO    \")"),
                                              QStringLiteral("SendToTerm(0, \"NTERCEIRIZADO    EXCLUIDO        \")")}));
}

TEST_F(PassoDriverTest, AReadingDuringAnotherDecisionIsRefusedAtTheTerminal)
{
    open(1);
    // While another decision is under way the reading gets the busy text at the terminal, is not
    // decided, and is logged once.
    deciding = true;
    standIn.pushReading(0, "123456");
    poll();
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("SendToTerm")) == 1; }, 5000));
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_TRUE(standIn.journal().contains(QStringLiteral("SendToTerm(0, \"N     ACESSO          NEGADO     \")")));
    EXPECT_EQ(folder.errorLog().size(), 1);
}

// The terminals are read while the decision of terminal 0's reading runs: a reading then is
// refused at once, never decided after it; the next one is decided.
TEST_F(PassoDriverTest, AReadingDuringItsOwnDecisionIsRefusedAtOnce)
{
    open(1);
    // Runs inside the first decision. It waits for the first poll to end, then polls again while
    // deciding, and that second reading must be refused before the decision returns.
    duringDecision = [this] {
        const QScopedValueRollback decidingNow(deciding, true);
        EXPECT_TRUE(QTest::qWaitFor([this] { return pollsEnded == 1; }, 5000)); // the tick's poll is over
        standIn.pushReading(0, "654321");
        poll();
        EXPECT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("SendToTerm")) == 1; }, 5000));
    };
    standIn.pushReading(0, "123456");
    poll();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !duringDecision; }, 5000));
    EXPECT_EQ(decided, QStringList{QStringLiteral("123456")});
    EXPECT_TRUE(standIn.journal().contains(QStringLiteral("SendToTerm(0, \"N     ACESSO          NEGADO     \")")));

    // Once the decision is over, the same PIN is decided normally.
    standIn.pushReading(0, "654321");
    poll();
    ASSERT_TRUE(QTest::qWaitFor([this] { return decided.size() == 2; }, 5000));
    EXPECT_EQ(decided.last(), QStringLiteral("654321"));
}

// A library that hangs holds no tick: the poll returns at once and the next ticks skip it.
TEST_F(PassoDriverTest, AHangingReadHoldsNoTickAndIsNotPiledUp)
{
    open(1);
    // Each read hangs for 5 s, yet poll() must return within 100 ms.
    standIn.delay("ReadFromTerm", 5000);
    QElapsedTimer held;
    held.start();
    terminals.poll();
    EXPECT_LT(held.elapsed(), 100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return pollsEnded == 1; }, 5000)); // past the bound
    // Two more ticks while the read is still hung start no new reads: after wake, the peer has
    // seen one read and only one poll has ended.
    terminals.poll();
    terminals.poll();
    standIn.wake();
    QTest::qWait(50);
    EXPECT_EQ(standIn.count(Reads), 1);
    EXPECT_EQ(pollsEnded, 1);
}

TEST_F(PassoDriverTest, StopClosesTheLine)
{
    open(1);
    // stop calls EndCom alone and leaves the driver Off.
    terminals.stop();
    EXPECT_EQ(standIn.journal(), QStringList{QStringLiteral("EndCom()")});
    EXPECT_EQ(terminals.state(), devices::Device::State::Off);
}

} // namespace
