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

    explicit SingleInstance(const QString &folder);

    // True when this process now holds the folder; false while another instance holds it.
    bool claim();

private:
    QLockFile m_lock;
};

} // namespace core
