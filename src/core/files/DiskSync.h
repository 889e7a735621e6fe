#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace core {

// Waits for the disk on a thread of its own. The caller has already written its bytes, so they
// are with the system and survive a kill of the program; later() only asks for them to reach
// the disk, and returns at once. The syncs asked for run one after the other; the ones still
// waiting run before the object goes away.
class DiskSync
{
public:
    // Makes one open file's bytes durable; fsync() unless a test hands a slower one.
    using SyncFile = std::function<bool(int handle)>;

    explicit DiskSync(SyncFile sync = {});
    ~DiskSync();
    DiskSync(const DiskSync &) = delete;
    DiskSync &operator=(const DiskSync &) = delete;

    // The file at path, and its folder as well when the file was just created (its name must
    // last too). A file gone before its turn needs no sync.
    void later(const QString &path, bool withFolder);

private:
    void run();
    bool syncPath(const QString &path, bool folder) const;

    SyncFile m_sync;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<QString, bool>> m_waiting;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace core
