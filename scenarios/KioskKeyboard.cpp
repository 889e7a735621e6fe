#include "KioskKeyboard.h"

#include "handoff/PinBox.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

namespace scenarios {

namespace {

constexpr int TypeWaitMs = 20000; // a window that restarts shows within it

} // namespace

void KioskKeyboard::start()
{
    if (!m_display.start())
        throw std::runtime_error(m_display.error().toStdString());
}

bool KioskKeyboard::type(const QString &pin, qint64 stationPid)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_display.environment());
    xdotool.setProcessChannelMode(QProcess::MergedChannels);
    // The first shown window of that process with any name; keys go to the focused window.
    QStringList arguments =
        QStringLiteral("search --sync --all --onlyvisible --pid %1 --name . windowfocus --sync type --delay 1 %2")
            .arg(stationPid)
            .arg(pin)
            .split(QLatin1Char(' '));
    // The box takes a whole PIN by itself (its automatic Enter, on in the day's settings).
    if (pin.size() < handoff::PinBox::Capacity)
        arguments << QStringLiteral("key") << QStringLiteral("Return");
    // The day's own events go on while it types: the stations' reports are timed as they come.
    QEventLoop typing;
    QObject::connect(&xdotool, &QProcess::finished, &typing, &QEventLoop::quit);
    QObject::connect(&xdotool, &QProcess::errorOccurred, &typing, &QEventLoop::quit);
    QTimer::singleShot(TypeWaitMs, &typing, &QEventLoop::quit);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (xdotool.state() != QProcess::NotRunning)
        typing.exec();
    if (xdotool.state() != QProcess::NotRunning || xdotool.error() == QProcess::FailedToStart) {
        xdotool.kill();
        xdotool.waitForFinished();
        m_error = QStringLiteral("xdotool (Debian package xdotool) did not type: ") + xdotool.errorString();
        return false;
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        m_error = QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(xdotool.readAll());
        return false;
    }
    return true;
}

} // namespace scenarios
