#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Intelbras facial controller.
namespace biometrics::key {

inline const core::TextKey IntelbrasAddress{QStringLiteral("IP da catraca Intelbras")};
inline const core::TextKey IntelbrasLocalPort{QStringLiteral("Porta local Intelbras")};
inline const core::TextKey IntelbrasUser{QStringLiteral("Usuario Intelbras"), core::TextKey::Case::Kept};
inline const core::TextKey IntelbrasPassword{QStringLiteral("Senha Intelbras"), core::TextKey::Case::Kept};

} // namespace biometrics::key
