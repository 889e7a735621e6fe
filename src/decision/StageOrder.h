#pragma once

#include "decision/Stage.h"

#include <vector>

namespace decision {

// The rule stages of a member found in acesso, in the order they apply.
const std::vector<Stage> &memberStages();
// The release by class, reached only when a member stage asks for it.
const Stage &releaseByClassStage();
// The rule stages of a member found only in alunos, in the order they apply.
const std::vector<Stage> &notFoundStages();

} // namespace decision
