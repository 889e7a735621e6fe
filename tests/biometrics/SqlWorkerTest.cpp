#include "biometrics/SqlWorker.h"
#include "core/ProgramExit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using biometrics::SqlWorker;

struct Probe
{
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> started = false;
    bool stopReturned = false;
    bool ended = false;
};

// A job that ends once asked to stop, within the bound: stop() joins its thread, and nothing is
// left running behind it. Later posts are refused.
TEST(SqlWorker, StopJoinsAJobThatEndsWithinTheBound)
{
    const auto probe = std::make_shared<Probe>();
    QObject context;
    SqlWorker worker(QStringLiteral("sql-worker-test-ends"), context);
    ASSERT_TRUE(worker.post([probe, stop = worker.stopRequest()](QSqlDatabase &, const SqlWorker::Reply &) {
        probe->started = true;
        while (!*stop)
            std::this_thread::yield();
        const std::lock_guard lock(probe->mutex);
        probe->ended = true;
    }));
    while (!probe->started)
        std::this_thread::yield();

    EXPECT_TRUE(worker.stop(std::chrono::seconds(10)));
    {
        const std::lock_guard lock(probe->mutex);
        EXPECT_TRUE(probe->ended) << "joined";
    }
    EXPECT_FALSE(core::leftRunning().contains(QStringLiteral("sql-worker-test-ends")));
    EXPECT_FALSE(worker.post([](QSqlDatabase &, const SqlWorker::Reply &) {}));
}

// A job held inside its call (a statement whose answer never comes) past the bound: stop() returns
// within it all the same, without its answer, and the thread is kept running, never destroyed
// under the job, until the job ends; the process's end would not wait for it meanwhile.
TEST(SqlWorker, StopReturnsWithinItsBoundWhileTheRunningJobIsHeld)
{
    // Shared with the job, which outlives the worker.
    const auto probe = std::make_shared<Probe>();
    const QString name = QStringLiteral("sql-worker-test-held");
    QObject context;
    bool answered = false;
    {
        SqlWorker worker(name, context);
        ASSERT_TRUE(worker.post([probe](QSqlDatabase &, const SqlWorker::Reply &reply) {
            probe->started = true;
            std::unique_lock lock(probe->mutex);
            probe->changed.wait(lock, [&] { return probe->stopReturned; });
            probe->ended = true;
            reply([] {});
        }));
        ASSERT_TRUE(worker.post([&answered](QSqlDatabase &, const SqlWorker::Reply &reply) {
            reply([&answered] { answered = true; });
        }));
        while (!probe->started)
            std::this_thread::yield();

        QElapsedTimer stopping;
        stopping.start();
        EXPECT_FALSE(worker.stop(std::chrono::milliseconds(50)));
        EXPECT_LT(stopping.elapsed(), 5000);
        EXPECT_TRUE(core::leftRunning().contains(name));
        EXPECT_FALSE(worker.post([](QSqlDatabase &, const SqlWorker::Reply &) {}));
    }
    {
        const std::lock_guard lock(probe->mutex);
        EXPECT_FALSE(probe->ended);
        probe->stopReturned = true;
    }
    probe->changed.notify_all();
    QDeadlineTimer ended(std::chrono::seconds(30));
    while (core::leftRunning().contains(name) && !ended.hasExpired())
        std::this_thread::yield();
    EXPECT_FALSE(core::leftRunning().contains(name));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}
