#pragma once

#include "core/files/DiskSync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

namespace testing_support {

// A disk that holds every sync of a DiskSync until let go: tells when the first one started,
// and counts those that ended, of files and of folders.
class SlowDisk
{
public:
    core::DiskSync::SyncFile sync()
    {
        return [this](int handle) {
            struct stat info;
            const bool folder = ::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode);
            std::unique_lock lock(m_mutex);
            ++m_started;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            ++(folder ? m_folders : m_files);
            return true;
        };
    }
    // False when none started within a few seconds.
    bool waitForASync()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_started > 0; });
    }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int files() const
    {
        std::lock_guard lock(m_mutex);
        return m_files;
    }
    int folders() const
    {
        std::lock_guard lock(m_mutex);
        return m_folders;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    bool m_open = false;
    int m_files = 0;
    int m_folders = 0;
};

} // namespace testing_support
