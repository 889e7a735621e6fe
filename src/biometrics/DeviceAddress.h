#pragma once

#include <QHostAddress>
#include <QString>

namespace biometrics {

// Whether a connection's peer is the device at the address a setting holds ("host",
// "host:port", "[IPv6]" or "[IPv6]:port"; an IPv6 address without brackets names no port): its
// host alone counts, since the port is the device's own, never the one it connects from. A host
// name matches no peer.
bool isFromDevice(const QHostAddress &peer, const QString &address);

} // namespace biometrics
