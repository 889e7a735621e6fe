/*
 * Stands in for the networked Actuar turnstile: each release shows the configured address, port
 * and time on the status line.
 */
#include "turnstiles/actuar/ActuarStandIn.h"

#include "core/Clock.h"
#include "core/ConfigStore.h"

namespace turnstiles {

ActuarStandIn::ActuarStandIn() : StandIn(QStringLiteral("Catraca Actuar"))
{
}

void ActuarStandIn::release(const devices::ReleaseRequest &)
{
    const QString address = core::LeIni(core::GeneralSection, AddressKey);
    const QString portText = core::LeIni(core::GeneralSection, PortKey);
    emit statusText(QStringLiteral("Solicitando conexão actuar ip {%1} porta {%2} %3 ...")
                        .arg(address, portText, core::Clock::time().toString(QStringLiteral("HH:mm:ss"))));
    // A port text that is not a 16-bit number after trimming records no connection, though the
    // status line still shows it.
    bool portOk = false;
    const quint16 port = portText.trimmed().toUShort(&portOk);
    if (portOk)
        record(QStringLiteral("connect %1:%2").arg(address).arg(port));
}

} // namespace turnstiles
