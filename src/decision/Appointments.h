#pragma once

#include "decision/Stage.h"

namespace decision {

// Member stages of booked times. LeToleranciasAgendamento reads the check-in and scheduling
// tolerances into today's appointment window (a key that is no whole number ends the
// decision in its error handler); VerificaAgendamentoAGC releases a member with an
// appointment of today inside that window; VerificaReposicaoTurma releases a member with a
// make-up class of today whose hours, widened by 30 minutes each side, contain now.
StageResult LeToleranciasAgendamento(DecisionRun &run);
StageResult VerificaAgendamentoAGC(DecisionRun &run);
StageResult VerificaReposicaoTurma(DecisionRun &run);

} // namespace decision
