#pragma once

#include "decision/Stage.h"

#include <QString>

namespace decision {

// While BarrarSemFoto is on, a member without a photo file in the photo folder is denied
// (no history row, no log line).
StageResult VerificaFotoAluno(DecisionRun &run);

} // namespace decision
