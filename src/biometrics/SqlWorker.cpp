/*
 * Runs database jobs on one thread that owns its connection. The owner and the thread share a
 * Shared record through a shared_ptr. post() appends jobs under its mutex, run() takes them in
 * order, and stop() waits for finished before joining. Answers go through reply(), which posts
 * them to the context's thread unless the worker was abandoned.
 */
#include "biometrics/SqlWorker.h"

#include "core/ProgramExit.h"

#include <QMetaObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace biometrics {

struct SqlWorker::Shared
{
    QString connectionName;
    QPointer<QObject> context;
    std::function<void()> atEnd; // on the thread, after its last job
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool stopping = false;
    bool finished = false;
    bool abandoned = false;

    void reply(std::function<void()> answer)
    {
        // Under the lock, so that the context cannot go away while the answer is posted.
        std::lock_guard lock(mutex);
        if (!abandoned && context)
            QMetaObject::invokeMethod(context.data(), std::move(answer), Qt::QueuedConnection);
    }
};

SqlWorker::SqlWorker(QString connectionName, QObject &context, std::function<void()> atEnd)
    : m_connectionName(std::move(connectionName))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->connectionName = m_connectionName;
    m_shared->context = &context;
    m_shared->atEnd = std::move(atEnd);
    // The thread starts only after Shared is filled, so run never sees it half set up.
    m_thread = std::thread(&SqlWorker::run, m_shared);
}

SqlWorker::~SqlWorker()
{
    stop(std::chrono::seconds(2));
}

bool SqlWorker::post(Job job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return false;
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->changed.notify_all();
    return true;
}

bool SqlWorker::stop(std::chrono::milliseconds bound)
{
    // A second call, as from the destructor after stop(), finds the thread already joined or
    // handed over and returns true.
    if (!m_thread.joinable())
        return true;
    *m_stopRequest = true;
    const std::chrono::milliseconds wait = core::closeWait(bound);
    bool inTime = true;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->changed.notify_all();
        // On timeout the queue is dropped, and abandoned stops any later answer from being posted.
        if (!m_shared->changed.wait_for(lock, wait, [this] { return m_shared->finished; })) {
            inTime = false;
            m_shared->jobs.clear();
            m_shared->abandoned = true;
        }
    }
    if (inTime) {
        m_thread.join();
        return true;
    }
    // Its job is inside the driver (a read that waits for the server, a reconnect), which nothing
    // cuts short: the thread keeps what it uses and runs until it ends or the process does.
    core::keepRunningToTheEnd(std::move(m_thread), m_connectionName, [shared = m_shared] {
        const std::lock_guard lock(shared->mutex);
        return !shared->finished;
    });
    return false;
}

void SqlWorker::run(const std::shared_ptr<Shared> &shared)
{
    {
        QSqlDatabase db;
        const Reply reply = [&shared](std::function<void()> answer) { shared->reply(std::move(answer)); };
        for (;;) {
            Job job;
            {
                std::unique_lock lock(shared->mutex);
                // Jobs queued before a stop still run; the loop breaks only once stopping is set
                // and the queue is empty.
                shared->changed.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
                if (shared->jobs.empty())
                    break;
                job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
            }
            job(db, reply);
        }
        if (shared->atEnd)
            shared->atEnd();
        db.close();
    }
    // db lives in the inner block, so no handle to the connection remains when it is removed.
    QSqlDatabase::removeDatabase(shared->connectionName);
    std::lock_guard lock(shared->mutex);
    // finished is set last, after the removal, so stop() joins only a thread that is done with its
    // connection.
    shared->finished = true;
    shared->changed.notify_all();
}

} // namespace biometrics
