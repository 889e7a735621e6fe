#pragma once

#include "decision/Stage.h"

namespace decision {

class DecisionRun;

// DecideSituacaoPlanoTurma: the pair of plan and class status picks the release under the
// plan's or the classes' timetable, the manual release after expiry, or a denial.
StageResult DecideSituacaoPlanoTurma(DecisionRun &run);

} // namespace decision
