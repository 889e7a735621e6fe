/*
 * Reports the family as not available when started, and turns each send or call it would make into
 * a debug line and the recorded signal.
 */
#include "devices/StandIn.h"

#include "core/StationDevices.h"

#include <QDebug>

namespace devices {

void StandIn::start()
{
    emit statusText(core::notAvailable(objectName()));
}

void StandIn::record(const QString &what)
{
    qDebug().noquote() << objectName() + QStringLiteral(":") << what;
    emit recorded(what);
}

void StandIn::recordSent(const QByteArray &bytes)
{
    // Bytes 0x02 0x1A are recorded as "send 02 1A".
    record(QStringLiteral("send ") + QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

} // namespace devices
