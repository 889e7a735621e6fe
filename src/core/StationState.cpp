#include "core/StationState.h"

namespace core {

namespace {
bool ready = false;
}

StationState &stationState()
{
    static StationState state;
    return state;
}

bool stationReady()
{
    return ready;
}

void setStationReady(bool isReady)
{
    ready = isReady;
}

} // namespace core
