#include "handoff/HeldLineWatch.h"

#include "core/log/ErrorLog.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "core/startup/StartupSupport.h"
#include "handoff/ReleaseTimers.h"

namespace handoff {

namespace {
const QString Procedure = QStringLiteral("HeldLineWatch");
}

HeldLineWatch::HeldLineWatch(SerialTurnstileSettings settings, core::SerialLine &turnstile, const ReleaseTimers &timers)
    : m_settings(std::move(settings))
    , m_turnstile(turnstile)
    , m_timers(timers)
{
    m_timer.setInterval(CheckMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
}

void HeldLineWatch::start()
{
    if (m_settings.holdsInvertedLine())
        m_timer.start();
}

void HeldLineWatch::check()
{
    // A release dropped the line on purpose; the end of the access holds it again.
    if (m_timers.accessOpen())
        return;
    // The held line set again (under the handshake the driver owns RTS and DTR is set): a device
    // that has gone refuses it.
    if (m_turnstile.isOpen() && m_turnstile.setRts(true)) {
        if (m_lost)
            logHeldAgain();
        return;
    }
    if (!m_lost)
        logLost(m_turnstile.isOpen() ? m_turnstile.failure() : QStringLiteral("a porta está fechada"));
    m_turnstile.close();
    if (holdInvertedLine(m_turnstile, m_settings.portaCatraca))
        logHeldAgain();
}

void HeldLineWatch::logLost(const QString &reason)
{
    m_lost = true;
    const core::StationError failure =
        core::startup::serialLineFailure(m_settings.portaCatraca, reason, core::key::TurnstilePort)
            .withNote(QStringLiteral("catraca livre até a porta voltar"));
    core::logFailure(Procedure, failure);
}

void HeldLineWatch::logHeldAgain()
{
    m_lost = false;
    core::logError(Procedure, QStringLiteral("Porta serial %1 de volta: linha da catraca em repouso mantida outra vez")
                                  .arg(core::startup::portAndDevice(m_settings.portaCatraca)));
}

} // namespace handoff
