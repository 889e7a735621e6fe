/*
 * Runs one Timer3 tick in the header's order. A null devices pointer or an unset banner step only
 * skips that step, and the procedure name given to each trap labels its logged error.
 */
#include "core/window/DeviceTick.h"

#include "core/log/ErrorLog.h"

namespace core {

void DeviceTick::Timer3_Timer()
{
    const QString procedure = QStringLiteral("Timer3_Timer");
    if (m_devices)
        trapErrors(procedure, QStringLiteral("marcas"), [this] { m_devices->markSockets(); });
    if (m_banner)
        trapErrors(procedure, QStringLiteral("DrawNeon"), m_banner);
    if (m_devices)
        trapErrors(procedure, QStringLiteral("sondagem"), [this] { m_devices->poll(); });
}

} // namespace core
