/*
 * Records, in place of a real turnstile, which component call a release would make and the two
 * display lines it would carry.
 */
#include "turnstiles/tupa/TupaStandIn.h"

namespace turnstiles {

TupaStandIn::TupaStandIn() : StandIn(QStringLiteral("Catraca Tupã"))
{
}

void TupaStandIn::release(const devices::ReleaseRequest &request)
{
    const QString call = request.manual ? QStringLiteral("LiberaManual") : QStringLiteral("RespondeSolicitacao");
    // For example a manual release with "JOAO" and "LIBERADO" records "LiberaManual
    // [JOAO][LIBERADO]".
    record(QStringLiteral("%1 [%2][%3]").arg(call, request.displayLines[0], request.displayLines[1]));
}

} // namespace turnstiles
