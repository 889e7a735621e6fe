#pragma once

#include "decision/Stage.h"

namespace decision {

// LblTempo of a member found only in alunos: "A" & code & " - " & first name, then the time.
StageResult MostraLinhaVisitante(DecisionRun &run);

} // namespace decision
