#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace core {

// Writes the settings files (acesso.ini and the others GravaIni writes, the registry and the
// settings area) on a thread of its own, one write after the other in the order asked, so that
// no caller waits for a lock file or the disk. What a write is meant to leave is read back from
// UnsavedSettings until it is in its file; a write the file refuses is told and held there.
// The writes still waiting when the object goes away are made before it is gone, unless the
// program's end closed it first (close()).
class SettingsWriter
{
public:
    using Write = std::function<void()>;

    // The one writer of the process.
    static SettingsWriter &instance();

    SettingsWriter();
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Returns at once; write runs on the writer's thread after every write added before it.
    void add(Write write);
    // Waits until every write added before has run, at most bound; false when some are left.
    bool flush(std::chrono::milliseconds bound);
    // The program's end: waits as flush() does; then the writes not started are dropped (what they
    // meant stays held in UnsavedSettings, never in the file). A write still under way is left
    // to the thread, which the process's end does not wait for (core::leftRunningAtTheEnd()).
    // Writes added later run as before. False when some were dropped or one is under way.
    bool close(std::chrono::milliseconds bound);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Write> m_waiting;
    std::uint64_t m_added = 0;
    std::uint64_t m_done = 0;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace core
