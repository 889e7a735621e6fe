#pragma once

#include "decision/Stage.h"

namespace decision {

// VerificaParceiroCheckin, for Gympass and then for TotalPass, on both paths: a member with
// a partner id in the data folder's id file and a check-in of today (on record, or accepted
// online now) is released as the partner's visitor within the stay, and denied once the
// stay is over; otherwise the decision goes on.
StageResult VerificaParceiroGympass(DecisionRun &run);
StageResult VerificaParceiroTotalPass(DecisionRun &run);

} // namespace decision
