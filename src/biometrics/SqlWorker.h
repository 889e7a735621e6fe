#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace biometrics {

// One database connection on a thread of its own: jobs run there one after the other, in the
// order posted, and send their answers back to the thread of the context object. The
// connection is what the jobs make of it (a job adds it under connectionName); it is removed
// when the thread ends, after atEnd (given) has run there. A long job looks at stopRequested()
// between its steps and ends early once the worker is stopping. A job holds only what it shares
// with the worker (the connection, its answers' targets by weak pointer), so that a thread still
// inside its driver when the bound of stop() passes can be kept running to the process's end.
class SqlWorker
{
public:
    // Runs a functor on the context's thread, unless the worker was stopped meanwhile.
    using Reply = std::function<void(std::function<void()>)>;
    using Job = std::function<void(QSqlDatabase &db, const Reply &reply)>;
    // Set once stop() was called; readable from any thread.
    using StopRequest = std::shared_ptr<const std::atomic<bool>>;

    SqlWorker(QString connectionName, QObject &context, std::function<void()> atEnd = {});
    ~SqlWorker();
    SqlWorker(const SqlWorker &) = delete;
    SqlWorker &operator=(const SqlWorker &) = delete;

    QString connectionName() const { return m_connectionName; }
    // False once the worker was stopped: the job will not run.
    bool post(Job job);
    // For the jobs: whether stop() was called.
    StopRequest stopRequest() const { return m_stopRequest; }
    // Asks the jobs to stop and lets the queued ones finish for at most the bound; then the
    // jobs not started are dropped, the answers too, and a job still running is not waited for:
    // its thread is kept running to the process's end (core::keepRunningToTheEnd). Returns within
    // the bound; false when jobs were dropped or the bound was passed.
    bool stop(std::chrono::milliseconds bound);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);

    QString m_connectionName;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<std::atomic<bool>> m_stopRequest = std::make_shared<std::atomic<bool>>(false);
    std::thread m_thread;
};

} // namespace biometrics
