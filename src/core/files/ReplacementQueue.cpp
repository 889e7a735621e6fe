/*
 * Queues whole-file replacements and runs them one at a time on a worker thread that the first
 * request starts, then posts each outcome to m_asker's thread. replace() appends under the mutex
 * and wakes run(), which takes the front item and writes it outside the lock. The destructor sets
 * m_stopping and joins; run() keeps draining until the queue is empty.
 */
#include "core/files/ReplacementQueue.h"

#include "core/files/FileReplacement.h"

namespace core {

ReplacementQueue::ReplacementQueue(Replace replace)
    : m_replace(replace ? std::move(replace) : Replace([](const QString &path, const QByteArray &bytes) {
        FileReplacement file(path);
        return file.write(bytes) ? QString() : file.errorString();
    }))
{
}

ReplacementQueue::~ReplacementQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ReplacementQueue::replace(const QString &path, const QByteArray &bytes, Replaced replaced)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back({path, bytes, std::move(replaced)});
    }
    m_changed.notify_all();
    if (!m_thread.joinable())
        m_thread = std::thread(&ReplacementQueue::run, this);
}

void ReplacementQueue::run()
{
    for (;;) {
        Waiting next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            // The thread returns only when the queue is empty, so a stop leaves no waiting item
            // unwritten.
            if (m_waiting.empty())
                return;
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        // This runs outside the lock, so replace() never waits for the disk.
        const QString failure = m_replace(next.path, next.bytes);
        if (next.replaced) {
            QMetaObject::invokeMethod(
                &m_asker, [replaced = std::move(next.replaced), failure] { replaced(failure); }, Qt::QueuedConnection);
        }
    }
}

} // namespace core
