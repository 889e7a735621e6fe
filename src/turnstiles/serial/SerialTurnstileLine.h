#pragma once

#include "handoff/SerialPulse.h"

#include <QObject>
#include <functional>

namespace core {
class SerialLine;
}
namespace handoff {
class ReleaseContext;
class ReleaseTimers;
} // namespace handoff

namespace turnstiles {

// The serial turnstile line MSComm1 after a release: TimerSimulaRetorno ends the release pulse,
// and the turnstile's own pulse on the line (the turn of its arm) ends the access.
class SerialTurnstileLine
{
public:
    // finalizarNoRebote: "Finalizar o acesso no pulso rebote da catraca (SIM/NÃO)"; fechaAcesso
    // ends the access.
    SerialTurnstileLine(handoff::SerialTurnstileSettings settings, bool finalizarNoRebote, core::SerialLine &line,
                        handoff::ReleaseTimers &timers, handoff::ReleaseContext &context,
                        std::function<void()> fechaAcesso);
    SerialTurnstileLine(const SerialTurnstileLine &) = delete;
    SerialTurnstileLine &operator=(const SerialTurnstileLine &) = delete;
    ~SerialTurnstileLine();

    // The end of the release pulse, one shot. Lines driven by the Actuar sensors, the keypad
    // port's own lines or a Tecnibra turnstile are left alone; every other line is dropped and
    // closed. A step that fails is skipped.
    void TimerSimulaRetorno_Timer();
    // Any event of the open port. A Tecnibra turnstile's pulse always ends the access; any other
    // turnstile's only with FinalizarNoRebote and outside the ignore window of the release.
    void MSComm1_OnComm();

private:
    handoff::SerialTurnstileSettings m_settings;
    bool m_finalizarNoRebote;
    core::SerialLine &m_line;
    handoff::ReleaseTimers &m_timers;
    handoff::ReleaseContext &m_context;
    std::function<void()> m_fechaAcesso;
    QMetaObject::Connection m_pulseEnd;
};

} // namespace turnstiles
