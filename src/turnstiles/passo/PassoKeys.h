#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the PASSO terminals.
namespace turnstiles::key {

inline const core::TextKey PassoLibrary{QStringLiteral("Arquivo da biblioteca ca100"), core::TextKey::Case::Kept};

} // namespace turnstiles::key
