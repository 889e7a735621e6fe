#pragma once

#include "core/settings/SettingKeys.h"

// The keys of "Geral" that configure the Control iD terminals.
namespace biometrics::key {

inline const core::TextKey ControlIdSecondAddress{QStringLiteral("IP da catraca caso tenha coletor separado")};
inline const core::TextKey ControlIdMainPort{QStringLiteral("Porta de conexão principal (padrão 3001)")};
inline const core::TextKey ControlIdSecondPort{QStringLiteral("Porta de conexão secundaria (padrão 3002)")};
// The Control iD terminals' log-in, the same for both.
inline const core::TextKey ControlIdUser{QStringLiteral("Usuário da catraca Control ID"), core::TextKey::Case::Kept,
                                         QStringLiteral("roziv")};
inline const core::TextKey ControlIdPassword{QStringLiteral("Senha da catraca Control ID"), core::TextKey::Case::Kept,
                                             QStringLiteral("roziv")};
inline const core::TextKey ControlIdReleaseCommand{QStringLiteral("Comando de liberação (0 é o padrão/1/2/3/4)")};
inline const core::TextKey ControlIdSecondReleaseCommand{QStringLiteral("Comando de liberação coletor separado")};
// The address the terminals send their pushes to, when not this PC's own.
inline const core::TextKey ControlIdForcedPcAddress{QStringLiteral("Enviar IP fixo do computador para o Control ID")};
inline const core::TextKey ControlIdOperationMode{QStringLiteral("Tipo de bloqueio"), core::TextKey::Case::Kept};
// The database of an "X<n>" person code: the n-th name of this list, ";"-separated.
inline const core::TextKey ControlIdDatabaseNames{
    QStringLiteral("Nomes de bancos de dados para cadastramento Control ID")};

} // namespace biometrics::key
