#include "core/files/DiskSync.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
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
        // A sync still waiting covers every byte written before it runs.
        const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                          [&path](const Waiting &entry) { return entry.path == path; });
        if (waiting == m_waiting.end())
            m_waiting.push_back({path, withFolder, std::chrono::steady_clock::now() + m_hold});
        else
            waiting->withFolder = waiting->withFolder || withFolder;
    }
    m_changed.notify_all();
}

void DiskSync::run()
{
    for (;;) {
        Waiting next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            const auto due = m_waiting.front().due;
            m_changed.wait_until(lock, due, [this] { return m_stopping; });
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        sync(next);
    }
}

void DiskSync::sync(const Waiting &waiting)
{
    const Synced file = syncPath(waiting.path, false);
    bool folder = waiting.withFolder;
    if (m_hold.count() > 0) {
        if (file == Synced::Yes)
            m_synced.insert(waiting.path);
        else if (file == Synced::Gone)
            folder = m_synced.remove(waiting.path); // its name reached the disk through a sync of this object
    }
    if (file == Synced::Failed || (folder && syncPath(QFileInfo(waiting.path).absolutePath(), true) == Synced::Failed))
        qWarning().noquote() << QStringLiteral("Falha ao gravar %1 no disco").arg(waiting.path);
}

DiskSync::Synced DiskSync::syncPath(const QString &path, bool folder) const
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (handle < 0)
        return errno == ENOENT ? Synced::Gone : Synced::Failed; // gone: nothing of it left to sync
    const bool synced = m_sync(handle);
    ::close(handle);
    return synced ? Synced::Yes : Synced::Failed;
}

} // namespace core
