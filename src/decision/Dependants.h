#pragma once

#include <QString>

namespace decision {

class DecisionRun;

// The dependant of key `chave` (the identification after "D"), judged by the holder's
// pendency and due dates; always ends the decision.
void DependentePorChave(DecisionRun &run, const QString &chave);

} // namespace decision
