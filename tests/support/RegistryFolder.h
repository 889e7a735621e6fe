#pragma once

#include "core/settings/ConfigStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace testing_support {

// The registry and settings area of a test live in a temporary folder while it exists.
class RegistryFolder
{
public:
    RegistryFolder() { qputenv("CONTROLE_ACESSO_REGISTRO", m_dir.path().toUtf8()); }
    // The writes asked for are made while the folder is there.
    ~RegistryFolder()
    {
        core::flushSettings();
        qunsetenv("CONTROLE_ACESSO_REGISTRO");
    }
    RegistryFolder(const RegistryFolder &) = delete;
    RegistryFolder &operator=(const RegistryFolder &) = delete;

private:
    QTemporaryDir m_dir;
};

// The settings writes asked for so far are made, and what the writer told of its takings has
// reached this thread; false when the writes took longer than the flush's bound.
inline bool settingsWritten()
{
    const bool flushed = core::flushSettings();
    QCoreApplication::processEvents();
    return flushed;
}

} // namespace testing_support
