#pragma once

#include "decision/Stage.h"

namespace decision {

// While barrarpessoascompend is false: the member's oldest pendency more than TEMPOEXTRAPEND
// days old denies, then an open bill due TEMPOEXTRAPEND days ago or earlier denies.
StageResult VerificaPendenciasBoletos(DecisionRun &run);

} // namespace decision
