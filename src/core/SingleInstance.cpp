#include "core/SingleInstance.h"

#include <QDir>

namespace core {

SingleInstance::SingleInstance(const QString &folder) : m_lock(QDir(folder).filePath(LockFileName))
{
    // The lock lives as long as the process; a crashed instance's lock is recognised by its
    // process id, never by its age.
    m_lock.setStaleLockTime(0);
}

bool SingleInstance::claim()
{
    return m_lock.isLocked() || m_lock.tryLock(0);
}

} // namespace core
