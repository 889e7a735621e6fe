#include "core/database/ServerProbe.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using core::ServerProbe;

constexpr int PauseMs = 60000; // fired by hand

void fire(QTimer &timer)
{
    ASSERT_TRUE(timer.isActive());
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
}

// A login the test lets end when it chooses, with the answer it chooses.
class HeldLogin
{
public:
    ServerProbe::Login login()
    {
        return [this] {
            m_thread = QThread::currentThread();
            ++m_started;
            m_release.acquire();
            return m_succeeds.load();
        };
    }
    // Ends the running login (or the next one) with this answer.
    void end(bool succeeds)
    {
        m_succeeds = succeeds;
        m_release.release();
    }
    int started() const { return m_started; }
    QThread *thread() const { return m_thread; }

private:
    QSemaphore m_release;
    std::atomic<bool> m_succeeds = false;
    std::atomic<int> m_started = 0;
    std::atomic<QThread *> m_thread = nullptr;
};

// Each try is a login on the probe's own thread, which the caller's thread never waits for:
// while one is held, the caller's events run. A failed login waits for the pause; only one that
// succeeds is an answer.
TEST(ServerProbe, OnlyALoginThatSucceedsIsAnAnswerAndTheCallerNeverWaitsForIt)
{
    HeldLogin held;
    ServerProbe probe(PauseMs);
    QSignalSpy answered(&probe, &ServerProbe::answered);
    probe.watch(held.login());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started() == 1; }, 5000));
    bool callerRan = false;
    QTimer::singleShot(0, [&] { callerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return callerRan; }, 5000)) << "the caller's events run during a try";
    EXPECT_NE(held.thread(), QThread::currentThread());

    held.end(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.pause().isActive(); }, 5000));
    EXPECT_FALSE(probe.tryLimit().isActive());
    EXPECT_TRUE(probe.watching());
    EXPECT_EQ(answered.count(), 0);

    held.end(true);
    fire(probe.pause());
    EXPECT_TRUE(answered.wait(5000));
    EXPECT_EQ(held.started(), 2);
    EXPECT_FALSE(probe.watching());
    EXPECT_FALSE(probe.pause().isActive());
    EXPECT_FALSE(probe.tryLimit().isActive());
}

// A try not over within its limit fails; when it succeeds late (a server that answered after
// all), or after the watch was stopped (the database closed or switched), it counts for
// nothing. The probe's end waits for a try still running.
TEST(ServerProbe, ATryGivenUpOrStoppedCountsForNothingWhenItEnds)
{
    HeldLogin held;
    auto probe = std::make_unique<ServerProbe>(PauseMs);
    QSignalSpy answered(probe.get(), &ServerProbe::answered);
    probe->watch(held.login());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started() == 1; }, 5000));
    fire(probe->tryLimit());
    EXPECT_TRUE(probe->pause().isActive());
    held.end(true);
    QTest::qWait(20);
    EXPECT_EQ(answered.count(), 0);
    EXPECT_TRUE(probe->pause().isActive());

    fire(probe->pause());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started() == 2; }, 5000));
    probe->stop();
    held.end(true);
    QTest::qWait(20);
    EXPECT_EQ(answered.count(), 0);
    EXPECT_FALSE(probe->watching());

    probe->watch(held.login(), true);
    EXPECT_TRUE(probe->pause().isActive());
    fire(probe->pause());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started() == 3; }, 5000));
    held.end(true); // the probe's end below waits for this try
    probe.reset();
    EXPECT_EQ(answered.count(), 0);
}

} // namespace
