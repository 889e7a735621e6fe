#pragma once

#include "devices/StandIn.h"

namespace turnstiles {

// The Henry 8x turnstile until its driver is built: records the release frame.
class HenryStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    static inline const QString CommandKey = QStringLiteral("Comando liberar henry 8x (opcional)");

    HenryStandIn();
    void release(const devices::ReleaseRequest &request) override;
};

} // namespace turnstiles
