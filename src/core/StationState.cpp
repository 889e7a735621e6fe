/*
 * Hands out one process-wide StationState, created on first use.
 */
#include "core/StationState.h"

namespace core {

StationState &stationState()
{
    static StationState state;
    return state;
}

} // namespace core
