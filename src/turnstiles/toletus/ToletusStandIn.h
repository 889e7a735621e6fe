#pragma once

#include "devices/StandIn.h"

namespace core {
class Screen;
}
namespace handoff {
class ReleaseContext;
}

namespace turnstiles {

// The Toletus turnstile until its driver is built. A release lets the person in, or out when
// the day's parity file has them inside, records the configured command of that direction and
// writes the passage into the parity file.
class ToletusStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    static inline const QString EntryCommandKey = QStringLiteral("Comando de entrada toletus biometrica");
    static inline const QString ExitCommandKey = QStringLiteral("Comando de saida toletus biometrica");

    ToletusStandIn(handoff::ReleaseContext &context, core::Screen &screen);
    void release(const devices::ReleaseRequest &request) override;

private:
    handoff::ReleaseContext &m_context;
    core::Screen &m_screen;
};

} // namespace turnstiles
