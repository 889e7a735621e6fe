#pragma once

#include <QSet>
#include <QString>

#include <chrono>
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
// waiting run before the object goes away, at once.
// A sync may be held back for a while, for a file that mostly lives shorter than that: one gone
// by its turn is not waited for, nor is its folder, unless this object synced the file before
// (its name must then leave the disk too). A file written again while its sync is held waits
// the hold again, as its new version may live as short.
class DiskSync
{
public:
    // Makes one open file's bytes durable; fsync() unless a test hands a slower one.
    using SyncFile = std::function<bool(int handle)>;

    explicit DiskSync(SyncFile sync = {}, std::chrono::milliseconds hold = {});
    ~DiskSync();
    DiskSync(const DiskSync &) = delete;
    DiskSync &operator=(const DiskSync &) = delete;

    // The file at path, and its folder as well when the file was just created (its name must
    // last too). A file gone before its turn needs no sync.
    void later(const QString &path, bool withFolder);
    // The folder of path, which lost that name, so that the removal lasts: held, it runs the
    // hold after the first ask still waiting, however many removals follow it.
    void folderLater(const QString &path);

private:
    enum class What { File, FileAndFolder, Folder };
    struct Waiting
    {
        QString path; // a folder's own for What::Folder
        What what = What::File;
        std::chrono::steady_clock::time_point due;
    };
    enum class Synced { Yes, Gone, Failed };

    void run();
    void sync(const Waiting &waiting);
    Synced syncPath(const QString &path, bool folder) const;

    SyncFile m_sync;
    std::chrono::milliseconds m_hold;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Waiting> m_waiting;
    QSet<QString> m_synced; // held files synced and not yet seen gone; the thread's own
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace core
