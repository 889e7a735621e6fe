#pragma once

#include "devices/StandIn.h"

namespace turnstiles {

// The Tupã turnstile until its component is bound: a decided release answers the pending
// request (RespondeSolicitacao), a manual one releases without it (LiberaManual), both with
// the two display lines.
class TupaStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    TupaStandIn();
    void release(const devices::ReleaseRequest &request) override;
};

} // namespace turnstiles
