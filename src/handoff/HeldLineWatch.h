#pragma once

#include "handoff/SerialPulse.h"

#include <QTimer>

namespace core {
class SerialLine;
}

namespace handoff {

class ReleaseTimers;

// Keeps an inverted turnstile line held while no access is open. Each tick sets the held line
// up again; one whose device has gone refuses the change (or was closed after a failure) and is
// opened again as soon as its port is back. The loss and the return are logged once each.
class HeldLineWatch
{
public:
    static constexpr int CheckMs = 1000;

    HeldLineWatch(SerialTurnstileSettings settings, core::SerialLine &turnstile, const ReleaseTimers &timers);

    // Starts the ticks when the line is held at rest (inverted logic on the turnstile's own port).
    void start();
    // The tick.
    void check();
    const QTimer &timer() const { return m_timer; }

private:
    void logLost(const QString &reason);
    void logHeldAgain();

    SerialTurnstileSettings m_settings;
    core::SerialLine &m_turnstile;
    const ReleaseTimers &m_timers;
    QTimer m_timer;
    bool m_lost = false;
};

} // namespace handoff
