#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace biometrics {

// One database connection on a thread of its own: jobs run there one after the other, in the
// order posted, and send their answers back to the thread of the context object. The
// connection is what the jobs make of it (a job adds it under connectionName); it is removed
// when the thread ends.
class SqlWorker
{
public:
    // Runs a functor on the context's thread, unless the worker was stopped meanwhile.
    using Reply = std::function<void(std::function<void()>)>;
    using Job = std::function<void(QSqlDatabase &db, const Reply &reply)>;

    SqlWorker(QString connectionName, QObject &context);
    ~SqlWorker();
    SqlWorker(const SqlWorker &) = delete;
    SqlWorker &operator=(const SqlWorker &) = delete;

    QString connectionName() const { return m_connectionName; }
    // False once the worker was stopped: the job will not run.
    bool post(Job job);
    // Lets the queued jobs finish for at most the bound. False when a job is still running
    // then: the thread is left to end on its own, and its answers are dropped.
    bool stop(std::chrono::milliseconds bound);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);

    QString m_connectionName;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace biometrics
