#pragma once

#include <QString>

namespace decision {

class DecisionRun;

// An outsourced worker whose Terceirizados.senha is the identification: released or, past
// Validade, refused. False when no worker has that PIN (the decision goes on).
bool TerceirizadoPorSenha(DecisionRun &run);
// The outsourced worker of key `chave` (the identification after "T"); always ends the decision.
void TerceirizadoPorChave(DecisionRun &run, const QString &chave);

} // namespace decision
