/*
 * Polls the Actuar turnstile's serial control lines on a timer, shows them on four labels and uses
 * them to end a release or drive DTR. A release in progress is marked by the shared
 * ActuarSerialRelease flag and is ended either by the sensors or by the port watch's callback.
 * Either way endRelease clears the flag, hides the pulse indicator and lowers RTS.
 */
#include "turnstiles/actuar/ActuarSensors.h"

#include "core/log/ErrorLog.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "handoff/ReleaseContext.h"
#include "handoff/SerialPulse.h"
#include "turnstiles/actuar/ActuarFrames.h"

#include <QLabel>

namespace turnstiles {

namespace {

void show(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

QString sensorText(bool active)
{
    return active ? QStringLiteral("FECHADO") : QStringLiteral("ABERTO");
}

QString outputText(bool raised)
{
    return raised ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

ActuarSensors::ActuarSensors(core::SerialLine &port, handoff::ActuarSerialRelease &release,
                             handoff::ReleaseContext &context, Labels labels, core::Screen &screen)
    : m_port(port)
    , m_release(release)
    , m_context(context)
    , m_labels(labels)
    , m_portWatch(port,
                  {QStringLiteral("sensores da catraca Actuar"), core::key::ActuarSerialPort,
                   QStringLiteral("TimerActuar_Timer")},
                  screen, {[this] { releaseTimedOut(); }, {}})
{
    m_timer.setObjectName(QStringLiteral("TimerActuar"));
    m_timer.setInterval(IntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { TimerActuar_Timer(); });
}

void ActuarSensors::start(const QString &modoActuar)
{
    m_mode = actuarMode(modoActuar);
    // A mode that is not a number only disables the DTR step: the timer and port watch still
    // start, so the labels and releases are still followed.
    if (!m_mode)
        core::logError(QStringLiteral("TimerActuar_Timer"),
                       QStringLiteral("\"%1\" {%2} não é um número: o DTR não segue os sensores")
                           .arg(core::key::ActuarMode.name(), modoActuar));
    m_timer.start();
    m_portWatch.start();
}

void ActuarSensors::stop()
{
    m_timer.stop();
    m_portWatch.stop();
}

void ActuarSensors::TimerActuar_Timer()
{
    const ActuarSensorLines sensors{m_port.dsr(), m_port.cts()};
    showLines(sensors);
    // While a release is under way, DTR is left untouched and only the passage is tracked.
    // markPassage decides, from the two sensor lines, when the person has gone through.
    if (m_release.liberacaoActuarAtiva) {
        if (markPassage(m_release, sensors))
            endRelease();
        return;
    }
    // Without a parsed mode there is no rule for DTR.
    if (!m_mode)
        return;
    // idleDtr may give no value for the current sensor state, and then DTR keeps its level.
    if (const std::optional<bool> dtr = idleDtr(*m_mode, sensors))
        m_port.setDtr(*dtr);
}

void ActuarSensors::releaseTimedOut()
{
    // The flag check makes this a no-op after the sensors have already ended the release, so a
    // late callback does not touch RTS.
    if (m_release.liberacaoActuarAtiva)
        endRelease();
}

void ActuarSensors::showLines(ActuarSensorLines sensors)
{
    show(m_labels[0], sensorText(sensors.dsr));
    show(m_labels[1], sensorText(sensors.cts));
    show(m_labels[2], outputText(m_port.dtr()));
    show(m_labels[3], outputText(m_port.rts()));
}

void ActuarSensors::endRelease()
{
    // The flag is cleared first, so the next poll goes back to setting DTR by mode.
    m_release.liberacaoActuarAtiva = false;
    m_context.setPulseIndicator(false);
    m_port.setRts(false);
}

} // namespace turnstiles
