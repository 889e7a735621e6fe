#pragma once

#include "handoff/RealTimeBroadcast.h"

// Broadcast settings for a station whose test publishes nothing.
inline handoff::RealTimeBroadcast::Settings noBroadcast()
{
    handoff::RealTimeBroadcast::Settings broadcast;
    broadcast.disabled = true;
    return broadcast;
}
