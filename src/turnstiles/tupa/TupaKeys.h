#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Tupã turnstile.
namespace turnstiles::key {

inline const core::TextKey TupaPassword{QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)")};
inline const core::TextKey TupaLibrary{QStringLiteral("Arquivo do componente Comunicador TUPA"),
                                       core::TextKey::Case::Kept};
inline const core::FlagKey TupaBirthDate{QStringLiteral("Aceitar data de nascimento na catraca TUPA (SIM/NÃO)")};

} // namespace turnstiles::key
