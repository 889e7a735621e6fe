#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the SystemTech turnstile.
namespace turnstiles::key {

inline const core::TextKey SystemTechAddress{QStringLiteral("IP da catraca SystemTec")};
inline const core::TextKey SystemTechPort{QStringLiteral("Porta de comunicação SystemTec")};

} // namespace turnstiles::key
