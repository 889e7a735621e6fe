#pragma once

#include "devices/StandIn.h"

namespace turnstiles {

// The Actuar turnstile over TCP until its driver is built: a release connects to the
// turnstile (the command goes out once connected); the stand-in records the connection.
class ActuarStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    static inline const QString AddressKey = QStringLiteral("IP da catraca Actuar");
    static inline const QString PortKey = QStringLiteral("Porta actuar (Padrão 1001)");

    ActuarStandIn();
    void release(const devices::ReleaseRequest &request) override;
};

} // namespace turnstiles
