/*
 * Sets up the periods of the timers a release starts and stops. TimerPulso's tick is connected
 * here to clear IgnorarPulso, while Timer2 and TimerSimulaRetorno are left for their owners to
 * connect.
 */
#include "handoff/ReleaseTimers.h"
#include "core/settings/SettingKeys.h"

namespace handoff {

ReleaseTimers::ReleaseTimers()
{
    m_timerPulso.setInterval(PulseIgnoreMs);
    // 0 is a timer that never fires: the pulse lasts until the end of the access.
    const int pulseEnd = core::key::PulseEndMs.value();
    // A PulseEndMs outside 0..65535, such as -5 or 70000, falls back to the setting's default.
    m_timerSimulaRetorno.setInterval(pulseEnd >= 0 && pulseEnd <= MaxPulseEndMs ? pulseEnd
                                                                                : core::key::PulseEndMs.fallback());
    QObject::connect(&m_timerPulso, &QTimer::timeout, &m_timerPulso, [this] { TimerPulso_Timer(); });
}

void ReleaseTimers::startTimeoutAndPulse()
{
    // Set before the timers start, so accessOpen holds even when Timer2's period is 0 and it never
    // runs.
    m_accessOpen = true;
    startIfIdle(m_releaseTimeout);
    startIfIdle(m_timerPulso);
}

void ReleaseTimers::startAfterRelease(bool pulsoContinuo)
{
    if (!pulsoContinuo)
        startIfIdle(m_timerSimulaRetorno);
    startTimeoutAndPulse();
}

void ReleaseTimers::stopReleaseTimers()
{
    m_timerPulso.stop();
    m_releaseTimeout.stop();
    m_accessOpen = false;
}

void ReleaseTimers::TimerPulso_Timer()
{
    // Stopped on its first tick, so it fires once per start although it is not single-shot.
    m_timerPulso.stop();
    m_ignorarPulso = false;
}

void ReleaseTimers::startIfIdle(QTimer &timer)
{
    if (!timer.isActive() && timer.interval() > 0)
        timer.start();
}

} // namespace handoff
