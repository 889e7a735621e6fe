#pragma once

#include "core/log/Errors.h"

#include <QLockFile>
#include <QString>

namespace core {

// One running station per program folder: a lock file in the folder, held while the
// process lives. Two station folders can run side by side.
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

    Claim claim();

    // claim(), made before any window of the station exists; true when the folder is held.
    // When another instance holds it, a small box says so at a corner of the screen, on top of
    // the running station but never taking the focus from it, until it is closed or
    // AlreadyRunningNoticeMs pass. An unusable folder gets the start-up's fatal box, naming the
    // folder (or its lock file) and the system's reason.
    bool claimOrTell();

private:
    bool heldByLiveProcess() const;
    StationError unusable() const;

    QString m_folder;
    QLockFile m_lock;
};

} // namespace core
