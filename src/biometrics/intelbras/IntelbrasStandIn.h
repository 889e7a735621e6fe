#pragma once

#include "devices/StandIn.h"

namespace biometrics {

// The Intelbras facial controller until its listener is built: with no online request waiting
// for an answer, a release opens the door (LiberaIntelbras).
class IntelbrasStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    IntelbrasStandIn();
    void release(const devices::ReleaseRequest &request) override;
};

} // namespace biometrics
