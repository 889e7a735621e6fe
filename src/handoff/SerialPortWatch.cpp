/*
 * Watches a serial port held open for the run along two routes, the line's loss handler and a
 * timer ticking every ReopenMs; both lead to lose(), and m_lost keeps each loss to one log line
 * and one lost hook. While the port is lost, each tick opens it, and comeBack() lets the back hook
 * accept it before the return is logged and shown. start() must come after the start-up opens the
 * port, or the timer never runs.
 */
#include "handoff/SerialPortWatch.h"

#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/SerialLine.h"
#include "core/startup/StartupSupport.h"

namespace handoff {

SerialPortWatch::SerialPortWatch(core::SerialLine &line, Device device, core::Screen &screen, Hooks hooks)
    : m_line(line)
    , m_device(std::move(device))
    , m_screen(screen)
    , m_hooks(std::move(hooks))
{
    m_timer.setInterval(ReopenMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
    // The port's own report counts only while the watch runs and before a loss is marked, so
    // repeated reports of one loss log it once.
    m_line.setLossHandler([this] {
        if (m_timer.isActive() && !m_lost)
            lose(m_line.failure());
    });
}

SerialPortWatch::~SerialPortWatch()
{
    // Cleared so the line never calls back into a watch that is gone.
    m_line.setLossHandler({});
}

void SerialPortWatch::start()
{
    if (m_line.isOpen())
        m_timer.start();
}

void SerialPortWatch::stop()
{
    m_timer.stop();
}

void SerialPortWatch::check()
{
    if (!m_lost) {
        if (m_line.isOpen())
            return;
        // A failure closed it (a release's write on a device that went away).
        lose(m_line.failure().isEmpty() ? QStringLiteral("a porta está fechada") : m_line.failure());
    }
    // A release may have opened it again meanwhile.
    if (m_line.isOpen() || m_line.open())
        comeBack();
}

void SerialPortWatch::lose(const QString &reason)
{
    m_lost = true;
    m_line.close();
    const core::StationError failure =
        core::startup::settingError(core::ErrorNumber::InvalidPort,
                                    QStringLiteral("Porta serial %1 perdida (%2): %3")
                                        .arg(core::startup::portAndDevice(m_line.port()), m_device.name, reason),
                                    m_device.key)
            .withNote(QStringLiteral("aberta de novo quando o dispositivo voltar"));
    core::logFailure(m_device.procedure, failure);
    m_screen.setLabel(core::Screen::Label::InfoExtra, failure.description());
    if (m_hooks.lost)
        m_hooks.lost();
}

void SerialPortWatch::comeBack()
{
    // A refusing hook leaves m_lost set and the port closed, so the next tick opens it and asks
    // the hook again.
    if (m_hooks.back && !m_hooks.back()) {
        m_line.close();
        return;
    }
    m_lost = false;
    const QString back = QStringLiteral("Porta serial %1 de volta (%2)")
                             .arg(core::startup::portAndDevice(m_line.port()), m_device.name);
    core::logError(m_device.procedure, back);
    m_screen.setLabel(core::Screen::Label::InfoExtra, back);
}

} // namespace handoff
