#pragma once

#include "core/log/Errors.h"

#include <QString>

namespace core {

// One running station per program folder: the kernel's lock on the lock file in the folder,
// which only a live process that opened that very file holds. A copy of the folder (its lock
// file too) is free, and so is a folder whose station died. Two station folders can run side by
// side.
class SingleInstance
{
public:
    static inline const QString LockFileName = QStringLiteral("controle-acesso.lock");
    // How long the box of a second instance stays before that instance ends on its own.
    static constexpr int AlreadyRunningNoticeMs = 15000;

    enum class Claim {
        Held,           // this process now holds the folder
        AlreadyRunning, // a live process holds it
        Unusable,       // no lock can be made there
    };

    explicit SingleInstance(const QString &folder);
    // A held folder's lock file is removed.
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Claim claim();

    // claim(), made before any window of the station exists; true when the folder is held.
    // When another instance holds it, a small box says so at a corner of the screen, on top of
    // the running station but never taking the focus from it, until it is closed or
    // AlreadyRunningNoticeMs pass. An unusable folder gets the start-up's fatal box, naming the
    // folder (or its lock file) and the system's reason.
    bool claimOrTell();

private:
    // The lock file opened and locked, still under its name (a station that ends meanwhile
    // removes it); -1 with errno otherwise, EWOULDBLOCK when another process holds it.
    int lockedFile() const;
    StationError unusable() const;

    QString m_folder;
    QString m_lockPath;
    int m_handle = -1;
    int m_lockError = 0; // why the lock file could not be used
};

} // namespace core
