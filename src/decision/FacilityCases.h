#pragma once

#include "decision/Stage.h"

namespace decision {

class DecisionRun;

// DecideSituacaoAmbiente: a valid facility enrolment releases; one within its grace releases
// a member with no other running enrolment, counting the access; one beyond its grace, for a
// member with neither plan nor classes, leads to the manual release after expiry. Every
// other case goes on to the plan-class matrix.
StageResult DecideSituacaoAmbiente(DecisionRun &run);

} // namespace decision
