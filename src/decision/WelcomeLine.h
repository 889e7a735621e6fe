#pragma once

#include "decision/Stage.h"

namespace decision {

// Line 2 of MensagemCatraca becomes "SEJA BEM-VINDO(A)"; later denials replace it.
StageResult MensagemBoasVindas(DecisionRun &run);

} // namespace decision
