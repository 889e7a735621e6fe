/*
 * Runs write callbacks one at a time, in the order they were added, on a single background thread
 * shared by the whole process. add() queues a write under m_mutex and counts it in m_added. run()
 * takes writes off the front, runs each with the lock released, then counts it in m_done and wakes
 * any waiters. flush() and close() wait for m_done to reach the m_added they saw on entry. The
 * destructor sets m_stopping and joins the thread once the queue is empty.
 */
#include "core/settings/SettingsWriter.h"

#include "core/ProgramExit.h"
#include "core/files/FileReplacement.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLogWriter.h"
#include "core/settings/UnsavedSettings.h"

namespace core {

SettingsWriter &SettingsWriter::instance()
{
    static SettingsWriter writer;
    return writer;
}

SettingsWriter::SettingsWriter()
{
    // What the thread writes with is made first, so that it outlives the writer at the end.
    FileReplacement::sharedSync();
    IniFile(QString()).keys(QString());
    ErrorLogWriter::instance();
    UnsavedSettings::instance();
    m_thread = std::thread([this] { run(); });
}

SettingsWriter::~SettingsWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void SettingsWriter::add(Write write)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(write));
        ++m_added;
    }
    m_changed.notify_all();
}

bool SettingsWriter::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    // Only writes added before this call are waited for: with m_added 5 and m_done 3 on entry, two
    // more must finish.
    const quint64 asked = m_added;
    return m_changed.wait_for(lock, bound, [this, asked] { return m_done >= asked; });
}

bool SettingsWriter::close(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    const quint64 asked = m_added;
    if (m_changed.wait_for(lock, bound, [this, asked] { return m_done >= asked; }))
        return true;
    // Dropped writes are counted as done so that m_done keeps pace with m_added, and a later
    // flush() waits only for writes added after this point.
    m_done += m_waiting.size();
    m_waiting.clear();
    if (m_writing)
        leftRunningAtTheEnd(QStringLiteral("o gravador das configurações"), [this] {
            const std::lock_guard held(m_mutex);
            return m_writing || !m_waiting.empty();
        });
    m_changed.notify_all();
    return false;
}

void SettingsWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        // Even with m_stopping set, queued writes keep running until the queue is empty, so the
        // destructor's join waits for all of them.
        if (m_waiting.empty())
            return; // stopping, with every write made
        const Write write = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_writing = true;
        // The write runs unlocked so that add() and flush() callers do not wait for the disk.
        lock.unlock();
        write();
        lock.lock();
        m_writing = false;
        ++m_done;
        m_changed.notify_all();
    }
}

} // namespace core
