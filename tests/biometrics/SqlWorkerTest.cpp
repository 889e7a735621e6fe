#include "biometrics/SqlWorker.h"

#include <QObject>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using biometrics::SqlWorker;

// A job that runs until the worker is asked to stop: stop() asks and joins the thread, even
// with no time left to wait. Later posts are refused.
TEST(SqlWorker, StopAsksTheRunningJobToEndAndJoinsItsThread)
{
    QObject context;
    std::atomic<bool> started = false;
    std::atomic<bool> ended = false;
    {
        SqlWorker worker(QStringLiteral("sql-worker-test"), context);
        ASSERT_TRUE(worker.post([&, stop = worker.stopRequest()](QSqlDatabase &, const SqlWorker::Reply &) {
            started = true;
            while (!*stop)
                std::this_thread::yield();
            ended = true;
        }));
        while (!started)
            std::this_thread::yield();
        worker.stop(std::chrono::milliseconds(0));
        EXPECT_TRUE(ended) << "joined";
        EXPECT_FALSE(worker.post([](QSqlDatabase &, const SqlWorker::Reply &) {}));
    }
}
