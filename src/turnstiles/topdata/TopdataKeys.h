#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Topdata Inner.
namespace turnstiles::key {

inline const core::TextKey TopdataLibrary{QStringLiteral("Arquivo da biblioteca EasyInner"), core::TextKey::Case::Kept};
inline const core::TextKey TopdataDirection{QStringLiteral("Sentido de liberação (H/AH/BI)")};
inline const core::NumberKey TopdataTurnWaitPasses{QStringLiteral("Tempo de espera de passagem (default 8000)"), 8000};

} // namespace turnstiles::key
