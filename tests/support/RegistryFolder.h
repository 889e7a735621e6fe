#pragma once

#include "core/settings/ConfigStore.h"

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

} // namespace testing_support
