#pragma once

#include <QString>

namespace decision {

class DecisionRun;

// A PIN of a member of another unit, found in the other units' buffer: released without the
// local rules, or refused past the unit's due date. False when the PIN is none of theirs.
bool AcessoOutraUnidadePorSenha(DecisionRun &run, const QString &identification);

} // namespace decision
