#pragma once

#include "decision/Stage.h"

#include <QString>

namespace decision {

class DecisionRun;

// ValidaTurmas: true when a class enrolment of the member for today's weekday, due no more
// than toleranciaDiasVcto days ago, holds now inside its time widened by the entry and exit
// tolerances. On false it has given its own denial.
bool ValidaTurmas(DecisionRun &run, qint64 codAluno, const QString &nomeAluno, qint64 toleranciaDiasVcto);

// Member stage, in the class-log mode: a passed validation goes to the release by class with
// the class status "2"; a failed one ends the decision.
StageResult ValidaHorarioLogTurmas(DecisionRun &run);

} // namespace decision
