#pragma once

#include "handoff/SerialPulse.h"

namespace core {
class SerialLine;
}

namespace handoff {

class ReleaseContext;

// Puts the turnstile's serial line (MSComm1) back in its idle state at the end of an access:
// with inverted logic open at "9600,N,8,1" with RTS up and RTS handshaking, otherwise RTS
// down and the port closed. Lines driven by the Actuar sensors, the keypad port or a Tecnibra
// turnstile are left as they are.
class IdleTurnstileLine
{
public:
    IdleTurnstileLine(SerialTurnstileSettings settings, core::SerialLine *turnstile, ReleaseContext &context)
        : m_settings(std::move(settings))
        , m_turnstile(turnstile)
        , m_context(context)
    {
    }

    void restore() const;

private:
    SerialTurnstileSettings m_settings;
    core::SerialLine *m_turnstile;
    ReleaseContext &m_context;
};

} // namespace handoff
