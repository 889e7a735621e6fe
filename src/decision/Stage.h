#pragma once

#include <vector>

namespace decision {

class DecisionRun;

// What a rule stage tells the frame.
enum class StageResult {
    Next,           // the stage let the person through to the next one
    Ended,          // the stage gave its outcome (or its check already answered)
    ReleaseByClass, // go straight to the release by class
};

using StageFunction = StageResult (*)(DecisionRun &run);

// One place in a path's order. `step` is the number the error texts report for a failure
// inside the stage; a stage may report finer numbers of its own between step and step + 9.
// A stage without a function is skipped: the frame goes on to the next one.
struct Stage
{
    int step;
    StageFunction run;
};

// Runs the stages in order until one answers other than Next, and gives that answer
// (Next when every stage let the person through).
StageResult runInOrder(DecisionRun &run, const std::vector<Stage> &stages);

} // namespace decision
