#include "decision/WelcomeLine.h"

#include "decision/DecisionRun.h"

namespace decision {

StageResult MensagemBoasVindas(DecisionRun &run)
{
    // Not an outcome yet: the line waits for the member's release or refusal.
    run.state().MensagemCatraca.at(1) = QStringLiteral("SEJA BEM-VINDO(A)");
    return StageResult::Next;
}

} // namespace decision
