#include "biometrics/SqlWorker.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using biometrics::SqlWorker;

// A job that runs until the worker is asked to stop, and then takes a while longer: stop() asks
// and joins the thread, even with no time left to wait, so the job has ended when it returns.
// The job waits for word that stop() returned and ends at once on it: a thread left running
// behind stop() ends only after the test looked. Later posts are refused.
TEST(SqlWorker, StopAsksTheRunningJobToEndAndJoinsItsThread)
{
    struct Probe
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::atomic<bool> started = false;
        bool stopReturned = false;
        bool ended = false;
    };
    // Shared with the job, which would outlive this test if its thread were not joined.
    const auto probe = std::make_shared<Probe>();
    QObject context;
    {
        SqlWorker worker(QStringLiteral("sql-worker-test"), context);
        ASSERT_TRUE(worker.post([probe, stop = worker.stopRequest()](QSqlDatabase &, const SqlWorker::Reply &) {
            probe->started = true;
            while (!*stop)
                std::this_thread::yield();
            std::unique_lock lock(probe->mutex);
            probe->changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return probe->stopReturned; });
            probe->ended = true;
        }));
        while (!probe->started)
            std::this_thread::yield();

        worker.stop(std::chrono::milliseconds(0));

        {
            const std::lock_guard lock(probe->mutex);
            EXPECT_TRUE(probe->ended) << "joined";
            probe->stopReturned = true;
        }
        probe->changed.notify_all();
        EXPECT_FALSE(worker.post([](QSqlDatabase &, const SqlWorker::Reply &) {}));
    }
}
