#include "core/files/DiskSync.h"

#include "core/ProgramExit.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

// The thread and what it uses: a worker the close left still inside the disk outlives its
// DiskSync, never destroyed, until the process ends.
class DiskSync::Worker
{
public:
    Worker(SyncFile sync, std::chrono::milliseconds hold);
    ~Worker();

    void later(const QString &path, bool withFolder);
    void removeLater(const QString &path, RemovalFailed failed, bool withFolder);
    void keep(const QString &path);
    bool finish(std::chrono::milliseconds bound);
    // What has not reached the disk yet: the sync or removal under way, then those waiting.
    QStringList unfinished();
    bool busy();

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
    static QString named(const Waiting &waiting);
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
    QSet<QString> m_synced;           // held files synced and not yet seen gone or empty; the thread's own
    QString m_removing;               // the file being removed now
    std::optional<Waiting> m_working; // taken off m_waiting, not ended yet
    bool m_hurry = false;             // finish() asked: nothing is held any more
    bool m_stopping = false;
    std::thread m_thread;
};

DiskSync::DiskSync(SyncFile sync, std::chrono::milliseconds hold)
    : m_worker(std::make_unique<Worker>(std::move(sync), hold))
{
}

DiskSync::~DiskSync()
{
    if (m_kept)
        keepToTheEnd(std::move(m_worker)); // else the worker's end runs what still waits
}

void DiskSync::keepToTheEnd(std::unique_ptr<Worker> worker)
{
    // Never destroyed: the workers the close left inside the disk.
    struct Kept
    {
        std::mutex mutex;
        std::vector<std::unique_ptr<Worker>> workers;
    };
    static auto *kept = new Kept;
    const std::lock_guard lock(kept->mutex);
    kept->workers.push_back(std::move(worker));
}

void DiskSync::later(const QString &path, bool withFolder)
{
    m_worker->later(path, withFolder);
}

void DiskSync::removeLater(const QString &path, RemovalFailed failed, bool withFolder)
{
    m_worker->removeLater(path, std::move(failed), withFolder);
}

void DiskSync::keep(const QString &path)
{
    m_worker->keep(path);
}

bool DiskSync::finish(std::chrono::milliseconds bound)
{
    return m_worker->finish(bound);
}

QStringList DiskSync::end(std::chrono::milliseconds bound, const QString &what)
{
    if (m_worker->finish(bound))
        return {};
    const QStringList unfinished = m_worker->unfinished();
    if (!std::exchange(m_kept, true))
        leftRunningAtTheEnd(what, [worker = m_worker.get()] { return worker->busy(); });
    return unfinished;
}

DiskSync::Worker::Worker(SyncFile sync, std::chrono::milliseconds hold)
    : m_sync(sync ? std::move(sync) : SyncFile([](int handle) { return ::fsync(handle) == 0; }))
    , m_hold(hold)
    , m_thread(&Worker::run, this)
{
}

DiskSync::Worker::~Worker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DiskSync::Worker::later(const QString &path, bool withFolder)
{
    {
        std::lock_guard lock(m_mutex);
        What what = withFolder ? What::FileAndFolder : What::File;
        const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [&path](const Waiting &entry) {
            return entry.path == path && (entry.what == What::File || entry.what == What::FileAndFolder);
        });
        if (waiting != m_waiting.end()) {
            if (waiting->what == What::FileAndFolder)
                what = What::FileAndFolder;
            // A sync still waiting covers every byte written before it runs; held, it waits
            // for the newest version the whole hold, behind every other one.
            if (m_hold.count() == 0) {
                waiting->what = what;
                return;
            }
            m_waiting.erase(waiting);
        }
        m_waiting.push_back({path, what, std::chrono::steady_clock::now() + m_hold});
    }
    m_changed.notify_all();
}

void DiskSync::Worker::folderLater(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    {
        std::lock_guard lock(m_mutex);
        const bool waiting = std::any_of(m_waiting.cbegin(), m_waiting.cend(), [&folder](const Waiting &entry) {
            return entry.path == folder && entry.what == What::Folder;
        });
        if (!waiting)
            m_waiting.push_back({folder, What::Folder, std::chrono::steady_clock::now() + m_hold});
    }
    m_changed.notify_all();
}

void DiskSync::Worker::removeLater(const QString &path, RemovalFailed failed, bool withFolder)
{
    {
        std::lock_guard lock(m_mutex);
        if (withFolder) {
            std::erase_if(m_waiting, [&path](const Waiting &entry) {
                return entry.path == path && (entry.what == What::File || entry.what == What::FileAndFolder);
            });
        }
        if (removalOf(path) != m_waiting.end())
            return;
        m_waiting.push_back({path, withFolder ? What::RemovalAndFolder : What::Removal,
                             std::chrono::steady_clock::now(), std::move(failed)});
    }
    m_changed.notify_all();
}

void DiskSync::Worker::keep(const QString &path)
{
    std::unique_lock lock(m_mutex);
    if (const auto removal = removalOf(path); removal != m_waiting.end()) {
        m_waiting.erase(removal);
        return;
    }
    m_changed.wait(lock, [this, &path] { return m_removing != path; });
}

bool DiskSync::Worker::finish(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    m_hurry = true;
    m_changed.notify_all();
    return m_changed.wait_for(lock, bound, [this] { return m_waiting.empty() && !m_working; });
}

QStringList DiskSync::Worker::unfinished()
{
    const std::lock_guard lock(m_mutex);
    QStringList names;
    if (m_working)
        names.append(named(*m_working));
    for (const Waiting &waiting : m_waiting)
        names.append(named(waiting));
    return names;
}

bool DiskSync::Worker::busy()
{
    const std::lock_guard lock(m_mutex);
    return m_working || !m_waiting.empty();
}

QString DiskSync::Worker::named(const Waiting &waiting)
{
    switch (waiting.what) {
    case What::File:
        return waiting.path;
    case What::FileAndFolder:
        return QStringLiteral("%1 e sua pasta").arg(waiting.path);
    case What::Folder:
        return QStringLiteral("a pasta %1").arg(waiting.path);
    case What::Removal:
    case What::RemovalAndFolder:
        break;
    }
    return QStringLiteral("a remoção de %1").arg(waiting.path);
}

std::deque<DiskSync::Worker::Waiting>::iterator DiskSync::Worker::removalOf(const QString &path)
{
    return std::find_if(m_waiting.begin(), m_waiting.end(),
                        [&path](const Waiting &entry) { return entry.path == path && isRemoval(entry.what); });
}

void DiskSync::Worker::run()
{
    for (;;) {
        Waiting next;
        {
            std::unique_lock lock(m_mutex);
            // The front is due first; an ask meanwhile may have moved it behind the others.
            for (;;) {
                m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
                if (m_waiting.empty())
                    return;
                const auto due = m_waiting.front().due;
                if (m_stopping || m_hurry || std::chrono::steady_clock::now() >= due)
                    break;
                m_changed.wait_until(lock, due);
            }
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_working = next;
            if (isRemoval(next.what))
                m_removing = next.path;
        }
        if (isRemoval(next.what))
            remove(next);
        else
            sync(next);
        {
            std::lock_guard lock(m_mutex);
            m_removing.clear();
            m_working.reset();
        }
        m_changed.notify_all();
    }
}

void DiskSync::Worker::sync(const Waiting &waiting)
{
    bool synced = true;
    if (waiting.what == What::Folder) {
        synced = syncPath(waiting.path, true) != Synced::Failed;
    } else {
        const bool held = m_hold.count() > 0;
        bool empty = false;
        const Synced file = syncPath(waiting.path, false, held && !m_synced.contains(waiting.path), &empty);
        bool folder = waiting.what == What::FileAndFolder && file != Synced::Empty;
        if (held) {
            if (file == Synced::Yes && !empty)
                m_synced.insert(waiting.path);
            else if (file == Synced::Yes)
                m_synced.remove(waiting.path); // its emptiness is on the disk: nothing of it to take back
            else if (file == Synced::Gone)
                folder = m_synced.remove(waiting.path); // its name reached the disk through a sync of this object
        }
        synced = file != Synced::Failed
                 && !(folder && syncPath(QFileInfo(waiting.path).absolutePath(), true) == Synced::Failed);
    }
    if (!synced)
        qWarning().noquote() << QStringLiteral("Falha ao gravar %1 no disco").arg(waiting.path);
}

void DiskSync::Worker::remove(const Waiting &waiting)
{
    if (::unlink(QFile::encodeName(waiting.path).constData()) == 0) {
        if (waiting.what == What::RemovalAndFolder) {
            m_synced.remove(waiting.path); // its folder's sync carries the removal
            folderLater(waiting.path);
        }
        return;
    }
    if (errno == ENOENT)
        return;
    const QString reason = qt_error_string(errno);
    if (waiting.failed)
        waiting.failed(reason);
}

DiskSync::Worker::Synced DiskSync::Worker::syncPath(const QString &path, bool folder, bool emptyNeedsNone,
                                                    bool *empty) const
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (handle < 0)
        return errno == ENOENT ? Synced::Gone : Synced::Failed; // gone: nothing of it left to sync
    struct stat info;
    const bool isEmpty = !folder && ::fstat(handle, &info) == 0 && info.st_size == 0;
    if (empty)
        *empty = isEmpty;
    if (emptyNeedsNone && isEmpty) {
        ::close(handle);
        return Synced::Empty;
    }
    const bool synced = m_sync(handle);
    ::close(handle);
    return synced ? Synced::Yes : Synced::Failed;
}

} // namespace core
