#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Henry 8x turnstile.
namespace turnstiles::key {

inline const core::TextKey HenryAddress{QStringLiteral("IP da catraca Henry 8x")};
inline const core::TextKey HenryPort{QStringLiteral("Porta de comunicação (Padrão 3000)")};
inline const core::TextKey HenryReleaseCommand{QStringLiteral("Comando liberar henry 8x (opcional)")};

} // namespace turnstiles::key
