#pragma once

#include <QString>
#include <QTimer>

namespace handoff {

// The timers a release starts, and IgnorarPulso:
//   Timer2              the release time-out; its tick ends the access (connected by the owner)
//   TimerPulso          400 ms; its tick clears IgnorarPulso, so only the release's own pulse
//                       of the turnstile line is ignored
//   TimerSimulaRetorno  the end of the serial pulse (connected by the serial turnstile line)
// A timer that already runs is left running: starting it again does not restart its period;
// a timer of period 0 never starts. An access is open from the start of a release's timers to
// their stop at the end of the access, whether or not Timer2 runs.
class ReleaseTimers
{
public:
    static constexpr int PulseIgnoreMs = 400;
    static constexpr int MaxPulseEndMs = 65535;

    // Reads the period of TimerSimulaRetorno from the settings.
    ReleaseTimers();
    ReleaseTimers(const ReleaseTimers &) = delete;
    ReleaseTimers &operator=(const ReleaseTimers &) = delete;

    QTimer &releaseTimeout() { return m_releaseTimeout; } // Timer2
    QTimer &timerPulso() { return m_timerPulso; }
    QTimer &timerSimulaRetorno() { return m_timerSimulaRetorno; }

    // The period of Timer2, from the settings table; 0 or less keeps Timer2 from starting.
    void setReleaseTimeoutMs(int ms) { m_releaseTimeout.setInterval(ms); }

    bool accessOpen() const { return m_accessOpen; }

    bool ignorarPulso() const { return m_ignorarPulso; }
    void setIgnorarPulso(bool on) { m_ignorarPulso = on; }

    // Timer2 and TimerPulso.
    void startTimeoutAndPulse();
    // The timers of the end of a release: TimerSimulaRetorno unless the pulse is continuous,
    // then Timer2 and TimerPulso.
    void startAfterRelease(bool pulsoContinuo);
    // The end of an access: TimerPulso, then Timer2.
    void stopReleaseTimers();

    // The end of the window in which the turnstile's pulses are ignored after a release.
    void TimerPulso_Timer();

private:
    static void startIfIdle(QTimer &timer);

    QTimer m_releaseTimeout;
    QTimer m_timerPulso;
    QTimer m_timerSimulaRetorno;
    bool m_ignorarPulso = false;
    bool m_accessOpen = false;
};

} // namespace handoff
