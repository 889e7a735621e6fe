#pragma once

#include "devices/StandIn.h"

namespace core {
class Screen;
}

namespace turnstiles {

// The SystemTech terminal until its driver is built. With no connection to the terminal, a
// release shows "CATRACA SEM CONEXÃO" (not forwarded to the terminal) and sends nothing.
class SystemTechStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    explicit SystemTechStandIn(core::Screen &screen);
    void release(const devices::ReleaseRequest &request) override;

private:
    core::Screen &m_screen;
};

} // namespace turnstiles
