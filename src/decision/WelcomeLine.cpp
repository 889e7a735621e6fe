#include "decision/WelcomeLine.h"

#include "decision/DecisionRun.h"

namespace decision {

StageResult MensagemBoasVindas(DecisionRun &run)
{
    run.setDisplayLine(1, QStringLiteral("SEJA BEM-VINDO(A)"));
    return StageResult::Next;
}

} // namespace decision
