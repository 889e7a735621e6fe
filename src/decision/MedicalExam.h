#pragma once

#include "decision/Stage.h"

namespace decision {

// A blocking medical exam of the member whose validity ended before today denies.
StageResult VerificaExameMedico(DecisionRun &run);

} // namespace decision
