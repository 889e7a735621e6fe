#include "turnstiles/topdata/TopdataFrames.h"

namespace turnstiles {

bool hasPassed(const QDateTime &since, const QDateTime &now, qint64 ms)
{
    if (!since.isValid())
        return true;
    const qint64 elapsed = since.msecsTo(now);
    return elapsed < 0 || elapsed >= ms;
}

} // namespace turnstiles
