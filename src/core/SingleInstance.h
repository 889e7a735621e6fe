#pragma once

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

    explicit SingleInstance(const QString &folder);

    // True when this process now holds the folder; false while another instance holds it.
    bool claim();
    // claim(), made before any window of the station exists. When another instance holds the
    // folder, a small box says so at a corner of the screen, on top of the running station but
    // without taking its focus, until it is closed or AlreadyRunningNoticeMs pass; then false.
    bool claimOrTell();

private:
    QLockFile m_lock;
};

} // namespace core
