#pragma once

#include "devices/StandIn.h"

namespace biometrics {

// The Control iD terminals until their push server and HTTP client are built. A decided
// release answers the main terminal's pending request with the person's text (the second
// terminal's, when one is configured, with "ACESSO LIBERADO") and sends the release action
// unless the release is external; a manual release sends the release action alone; the
// toolbar's external release reaches no terminal.
class ControlIdStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    static inline const QString SecondTerminalKey = QStringLiteral("IP da catraca caso tenha coletor separado");

    ControlIdStandIn();
    void release(const devices::ReleaseRequest &request) override;
};

} // namespace biometrics
