#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Toletus turnstile.
namespace turnstiles::key {

inline const core::TextKey ToletusAddress{QStringLiteral("IP da catraca Toletus Biometrica")};
inline const core::TextKey ToletusPortOffset{QStringLiteral("Adicionar x no número da porta de conexão Toletus 7878")};
inline const core::TextKey ToletusEntryCommand{QStringLiteral("Comando de entrada toletus biometrica")};
inline const core::TextKey ToletusExitCommand{QStringLiteral("Comando de saida toletus biometrica")};

} // namespace turnstiles::key
