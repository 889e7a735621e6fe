#pragma once

#include "decision/Stage.h"

namespace decision {

// A free pass of the member (a FreePassUso row that is no partner check-in) covering today
// releases with "FREE PASS", on the member path and on the not-found path.
StageResult VerificaFreePass(DecisionRun &run);
// Not-found path: a member with any expired service of ValidadeServ is refused.
StageResult VerificaValidadeServico(DecisionRun &run);

} // namespace decision
