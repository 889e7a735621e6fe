/*
 * Gives StandIn the name "Catraca SystemTech" and answers each release with a screen message only.
 */
#include "turnstiles/systemtech/SystemTechStandIn.h"

#include "core/Screen.h"

namespace turnstiles {

SystemTechStandIn::SystemTechStandIn(core::Screen &screen)
    : StandIn(QStringLiteral("Catraca SystemTech")), m_screen(screen)
{
}

void SystemTechStandIn::release(const devices::ReleaseRequest &)
{
    m_screen.MostraMensagem(QStringLiteral("CATRACA SEM CONEXÃO"), {}, true, false);
}

} // namespace turnstiles
