#pragma once

#include "core/log/Errors.h"

namespace decision {

// A run-time failure inside a decision: its number and description end in the error handler.
class DecisionFailure : public core::StationError
{
public:
    using StationError::StationError;
};

} // namespace decision
