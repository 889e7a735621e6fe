/*
 * Handles the serial turnstile line after a release. The constructor hooks the simulated-return
 * timer and the line's comm event, and the destructor unhooks both. The timer handler ends the
 * pulse by lowering RTS, dropping handshake and closing the port, unless the Actuar, keypad-driven
 * Dell bidirectional or Tecnibra settings hold the line. The comm handler drains the port and
 * calls fechaAcesso.
 */
#include "turnstiles/serial/SerialTurnstileLine.h"

#include "core/log/ErrorLog.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseTimers.h"

#include <exception>

namespace turnstiles {

SerialTurnstileLine::SerialTurnstileLine(handoff::SerialTurnstileSettings settings, bool finalizarNoRebote,
                                         core::SerialLine &line, handoff::ReleaseTimers &timers,
                                         handoff::ReleaseContext &context, std::function<void()> fechaAcesso)
    : m_settings(std::move(settings))
    , m_finalizarNoRebote(finalizarNoRebote)
    , m_line(line)
    , m_timers(timers)
    , m_context(context)
    , m_fechaAcesso(std::move(fechaAcesso))
{
    // The timer is also the context object, so the connection goes away with the timer.
    m_pulseEnd = QObject::connect(&m_timers.timerSimulaRetorno(), &QTimer::timeout, &m_timers.timerSimulaRetorno(),
                                  [this] { TimerSimulaRetorno_Timer(); });
    m_line.setCommHandler([this] { MSComm1_OnComm(); });
}

SerialTurnstileLine::~SerialTurnstileLine()
{
    QObject::disconnect(m_pulseEnd);
    m_line.setCommHandler({});
}

void SerialTurnstileLine::TimerSimulaRetorno_Timer()
{
    // The Actuar sensors end that release.
    if (m_settings.actuarSerial)
        return;
    // Stopped before the keypad and Tecnibra checks, so only Actuar lines leave the timer running.
    m_timers.timerSimulaRetorno().stop();
    if (m_settings.keypadDrivesTurnstile() && core::key::DellBidirectional.on())
        return;
    if (m_settings.tecnibraSerial)
        return;
    m_line.setRts(false);
    m_line.setHandshake(core::SerialLine::Handshake::None);
    m_line.close();
    m_context.setPulseIndicator(false);
}

void SerialTurnstileLine::MSComm1_OnComm()
{
    // Nothing is read from the line; what arrives is dropped so it cannot pile up.
    m_line.readAll();
    try {
        if (m_settings.tecnibraSerial || (m_finalizarNoRebote && !m_timers.ignorarPulso()))
            m_fechaAcesso();
    } catch (const std::exception &error) {
        core::logError(QStringLiteral("MSComm1_OnComm"), QString::fromLocal8Bit(error.what()));
    }
}

} // namespace turnstiles
