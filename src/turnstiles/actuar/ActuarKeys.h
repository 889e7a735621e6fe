#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Actuar turnstile over the network.
namespace turnstiles::key {

inline const core::TextKey ActuarAddress{QStringLiteral("IP da catraca Actuar")};
inline const core::TextKey ActuarNetworkPort{QStringLiteral("Porta actuar (Padrão 1001)")};
inline const core::FlagKey AccessParity{QStringLiteral("Usar controle de paridade de acesso (SIM/NÃO)")};

} // namespace turnstiles::key
