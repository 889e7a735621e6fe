#pragma once

#include "core/settings/SettingsArea.h"
#include "handoff/FaceMailbox.h"

namespace handoff_testing {

// The face program's mailbox value in the settings area, read and written as the program does.
inline QString mailbox()
{
    using handoff::FaceMailbox;
    return core::GetSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key);
}

inline void setMailbox(const QString &value)
{
    using handoff::FaceMailbox;
    core::SaveSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, value);
}

} // namespace handoff_testing
