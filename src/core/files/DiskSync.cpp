#include "core/files/DiskSync.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace core {

DiskSync::DiskSync(SyncFile sync)
    : m_sync(sync ? std::move(sync) : SyncFile([](int handle) { return ::fsync(handle) == 0; }))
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
                                          [&path](const auto &entry) { return entry.first == path; });
        if (waiting == m_waiting.end())
            m_waiting.emplace_back(path, withFolder);
        else
            waiting->second = waiting->second || withFolder;
    }
    m_changed.notify_all();
}

void DiskSync::run()
{
    for (;;) {
        std::pair<QString, bool> next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        const auto &[path, withFolder] = next;
        if (!syncPath(path, false) || (withFolder && !syncPath(QFileInfo(path).absolutePath(), true)))
            qWarning().noquote() << QStringLiteral("Falha ao gravar %1 no disco").arg(path);
    }
}

bool DiskSync::syncPath(const QString &path, bool folder) const
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (handle < 0)
        return errno == ENOENT; // gone: nothing of it left to sync
    const bool synced = m_sync(handle);
    ::close(handle);
    return synced;
}

} // namespace core
