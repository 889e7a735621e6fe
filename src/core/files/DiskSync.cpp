#include "core/files/DiskSync.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

DiskSync::DiskSync(SyncFile sync, std::chrono::milliseconds hold)
    : m_sync(sync ? std::move(sync) : SyncFile([](int handle) { return ::fsync(handle) == 0; }))
    , m_hold(hold)
    , m_thread(&DiskSync::run, this)
{
}

DiskSync::~DiskSync()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DiskSync::later(const QString &path, bool withFolder)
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

void DiskSync::folderLater(const QString &path)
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

void DiskSync::removeLater(const QString &path, RemovalFailed failed, bool withFolder)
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

void DiskSync::keep(const QString &path)
{
    std::unique_lock lock(m_mutex);
    if (const auto removal = removalOf(path); removal != m_waiting.end()) {
        m_waiting.erase(removal);
        return;
    }
    m_changed.wait(lock, [this, &path] { return m_removing != path; });
}

bool DiskSync::finish(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    m_hurry = true;
    m_changed.notify_all();
    return m_changed.wait_for(lock, bound, [this] { return m_waiting.empty() && !m_working; });
}

std::deque<DiskSync::Waiting>::iterator DiskSync::removalOf(const QString &path)
{
    return std::find_if(m_waiting.begin(), m_waiting.end(),
                        [&path](const Waiting &entry) { return entry.path == path && isRemoval(entry.what); });
}

void DiskSync::run()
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
            m_working = true;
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
            m_working = false;
        }
        m_changed.notify_all();
    }
}

void DiskSync::sync(const Waiting &waiting)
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

void DiskSync::remove(const Waiting &waiting)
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

DiskSync::Synced DiskSync::syncPath(const QString &path, bool folder, bool emptyNeedsNone, bool *empty) const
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
