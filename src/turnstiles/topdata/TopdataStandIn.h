#pragma once

#include "devices/StandIn.h"

namespace turnstiles {

// The Topdata Inner until its library is bound: records the release text
// (PASSO_LIBERA_GIRO_CATRACA), the person's text or else the two display lines, and lets
// pending window events run once, as the release of an Inner does.
class TopdataStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    TopdataStandIn();
    void release(const devices::ReleaseRequest &request) override;
};

} // namespace turnstiles
