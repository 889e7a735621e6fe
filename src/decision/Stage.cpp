/*
 * Runs a path's stages in order, marking each step number on the run before its call, and stops at
 * the first answer other than Next.
 */
#include "decision/Stage.h"

#include "decision/DecisionRun.h"

namespace decision {

StageResult runInOrder(DecisionRun &run, const std::vector<Stage> &stages)
{
    for (const Stage &stage : stages) {
        if (!stage.run)
            continue;
        // Marked before the call, so that a failure inside the stage reports this stage's step.
        run.at(stage.step);
        const StageResult result = stage.run(run);
        if (result != StageResult::Next)
            return result;
    }
    return StageResult::Next;
}

} // namespace decision
