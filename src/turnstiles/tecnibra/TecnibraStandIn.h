#pragma once

#include "devices/StandIn.h"

namespace core {
class Screen;
}

namespace turnstiles {

// The Tecnibra turnstile over TCP until its driver is built: traces and records the release line.
class TecnibraStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    explicit TecnibraStandIn(core::Screen &screen);
    void release(const devices::ReleaseRequest &request) override;

private:
    core::Screen &m_screen;
};

} // namespace turnstiles
