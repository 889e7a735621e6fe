/*
 * Stands in for the Intelbras controller: each release is only recorded as LiberaIntelbras.
 */
#include "biometrics/intelbras/IntelbrasStandIn.h"

namespace biometrics {

IntelbrasStandIn::IntelbrasStandIn() : StandIn(QStringLiteral("Catraca Intelbras"))
{
}

void IntelbrasStandIn::release(const devices::ReleaseRequest &)
{
    record(QStringLiteral("LiberaIntelbras"));
}

} // namespace biometrics
