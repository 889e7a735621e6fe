/*
 * A function-local static gives the single shared set, built on first use.
 */
#include "handoff/ReleasedFlags.h"

namespace handoff {

ReleasedFlags &releasedFlags()
{
    static ReleasedFlags flags;
    return flags;
}

} // namespace handoff
