#pragma once

#include "devices/StandIn.h"

namespace turnstiles {

// The PASSO terminals until their library is bound: records the texts for terminal 0.
class PassoStandIn : public devices::StandIn
{
    Q_OBJECT
public:
    PassoStandIn();
    void release(const devices::ReleaseRequest &request) override;
    // AvisoAcessoNegado.
    void deny(const devices::ReleaseRequest &request) override;

private:
    void sendToTerm(const QByteArray &text);
};

} // namespace turnstiles
