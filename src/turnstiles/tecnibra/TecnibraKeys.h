#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Tecnibra turnstile over the network.
namespace turnstiles::key {

inline const core::TextKey TecnibraAddress{QStringLiteral("IP Tecnibra")};
inline const core::TextKey TecnibraPort{QStringLiteral("Porta Tecnibra")};

} // namespace turnstiles::key
