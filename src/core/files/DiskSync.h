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
// (its name must then leave the disk too); nor is one emptied by its turn, unless this object
// synced it since it was last found empty (its emptiness must then reach the disk). A file
// written again while its sync is held waits the hold again, as its new version may live as short. A file that is to go is removed here as
// well, in order with the syncs, so that its caller never waits for the disk; where its folder
// is synced after, so that the removal lasts, the removals close together share that sync.
class DiskSync
{
public:
    // Makes one open file's bytes durable; fsync() unless a test hands a slower one.
    using SyncFile = std::function<bool(int handle)>;
    // Told, on the thread, why a removal failed.
    using RemovalFailed = std::function<void(const QString &reason)>;

    explicit DiskSync(SyncFile sync = {}, std::chrono::milliseconds hold = {});
    ~DiskSync();
    DiskSync(const DiskSync &) = delete;
    DiskSync &operator=(const DiskSync &) = delete;

    // The file at path, and its folder as well when the file was just created (its name must
    // last too). A file gone before its turn needs no sync.
    void later(const QString &path, bool withFolder);
    // Removes the file at path after everything asked before; one already gone is no failure.
    // withFolder: its folder is synced after it (held, as a sync is), so that the removal lasts;
    // the file's own syncs still waiting are then passed over, as its name leaves the disk.
    void removeLater(const QString &path, RemovalFailed failed, bool withFolder = false);
    // The file at path is about to be written again: its removal still waiting is called off,
    // one under way is waited for (a single unlink).
    void keep(const QString &path);
    // The close: what waits runs at once, held or not, and is waited for at most bound. False
    // when some of it is still waiting or under way (it goes on all the same).
    bool finish(std::chrono::milliseconds bound);

private:
    enum class What { File, FileAndFolder, Folder, Removal, RemovalAndFolder };
    struct Waiting
    {
        QString path; // a folder's own for What::Folder
        What what = What::File;
        std::chrono::steady_clock::time_point due;
        RemovalFailed failed = {}; // a removal's
    };
    enum class Synced { Yes, Gone, Empty, Failed };

    static bool isRemoval(What what) { return what == What::Removal || what == What::RemovalAndFolder; }
    // The folder of path, which lost that name: held, it runs the hold after the first ask still
    // waiting, however many removals follow it.
    void folderLater(const QString &path);
    void run();
    void sync(const Waiting &waiting);
    void remove(const Waiting &waiting);
    std::deque<Waiting>::iterator removalOf(const QString &path); // under m_mutex
    // emptyNeedsNone: an empty file is left unsynced (Synced::Empty); empty, if given, tells
    // whether the file was empty.
    Synced syncPath(const QString &path, bool folder, bool emptyNeedsNone = false, bool *empty = nullptr) const;

    SyncFile m_sync;
    std::chrono::milliseconds m_hold;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Waiting> m_waiting;
    QSet<QString> m_synced; // held files synced and not yet seen gone or empty; the thread's own
    QString m_removing;     // the file being removed now
    bool m_working = false; // a sync or removal taken off m_waiting has not ended yet
    bool m_hurry = false;   // finish() asked: nothing is held any more
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace core
