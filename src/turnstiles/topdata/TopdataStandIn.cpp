/*
 * Records a release as its step name plus a text, then runs pending events once, as a real release
 * would.
 */
#include "turnstiles/topdata/TopdataStandIn.h"

#include <QCoreApplication>

namespace turnstiles {

TopdataStandIn::TopdataStandIn() : StandIn(QStringLiteral("Catraca Topdata"))
{
}

void TopdataStandIn::release(const devices::ReleaseRequest &request)
{
    const QString text = request.text.isEmpty() ? request.displayLines[0] + request.displayLines[1] : request.text;
    record(QStringLiteral("PASSO_LIBERA_GIRO_CATRACA [%1]").arg(text));
    QCoreApplication::processEvents();
}

} // namespace turnstiles
