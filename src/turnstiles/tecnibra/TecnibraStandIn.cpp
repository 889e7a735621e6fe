/*
 * Stands in for the Tecnibra turnstile: a release traces the release line to the log box when log
 * boxes are visible, then records it through StandIn's recordSent.
 */
#include "turnstiles/tecnibra/TecnibraStandIn.h"

#include "core/Screen.h"
#include "turnstiles/tecnibra/TecnibraFrames.h"

namespace turnstiles {

TecnibraStandIn::TecnibraStandIn(core::Screen &screen) : StandIn(QStringLiteral("Catraca Tecnibra")), m_screen(screen)
{
}

void TecnibraStandIn::release(const devices::ReleaseRequest &)
{
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(1, QStringLiteral("ENVIEI -> ") + tecnibra::LinhaTecnibra);
    recordSent(tecnibra::releaseLine());
}

} // namespace turnstiles
