#pragma once

#include "decision/Stage.h"

namespace decision {

// A member whose first HorarioPersonalizado row says NaoTrancar is released at once,
// without the workout check.
StageResult VerificaHorarioPersonalizado(DecisionRun &run);
// The same for a member found only in alunos, released as a visitor.
StageResult VerificaHorarioPersonalizadoVisitante(DecisionRun &run);

} // namespace decision
