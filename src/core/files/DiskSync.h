#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace core {

// Waits for the disk on a thread of its own. The caller has already written its bytes, so they
// are with the system and survive a kill of the program; later() only asks for them to reach
// the disk, and returns at once. The syncs asked for run one after the other; the ones still
// waiting run before the object goes away, at once, unless the close left them (end()).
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

    // The close: finish(bound), and what did not reach the disk in it, named one by one (a file,
    // a file and its folder, a folder, a removal), the one under way first. When some did not,
    // the thread, still inside the disk, is kept with what it uses to the process's end under the
    // name what (core::leftRunningAtTheEnd()): this object's end no longer waits for it.
    QStringList end(std::chrono::milliseconds bound, const QString &what);

private:
    class Worker;
    static void keepToTheEnd(std::unique_ptr<Worker> worker);

    std::unique_ptr<Worker> m_worker;
    bool m_kept = false; // end() left the worker to the process's end
};

} // namespace core
