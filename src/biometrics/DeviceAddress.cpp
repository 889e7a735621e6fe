/*
 * Tells whether a connection's peer is the configured device by comparing only the host part of
 * the setting.
 */
#include "biometrics/DeviceAddress.h"

namespace biometrics {

namespace {

QString hostOf(const QString &address)
{
    const QString written = address.trimmed();
    if (written.startsWith(QLatin1Char('['))) {
        const qsizetype end = written.indexOf(QLatin1Char(']'));
        return end < 0 ? written : written.mid(1, end - 1);
    }
    if (written.count(QLatin1Char(':')) == 1)
        return written.section(QLatin1Char(':'), 0, 0);
    return written;
}

} // namespace

bool isFromDevice(const QHostAddress &peer, const QString &address)
{
    return peer.isEqual(QHostAddress(hostOf(address)), QHostAddress::TolerantConversion);
}

} // namespace biometrics
