#include "KioskKeyboard.h"

#include "handoff/PinBox.h"

#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace scenarios {

namespace {

constexpr int KioskStartWaitMs = 10000;
constexpr int TypeWaitMs = 20000; // a window that restarts shows within it

} // namespace

KioskKeyboard::~KioskKeyboard()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(KioskStartWaitMs))
        m_server.kill();
}

void KioskKeyboard::start()
{
    // The server picks a free display and writes its number once it accepts clients.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x1024x24")});
    if (!m_server.waitForStarted(KioskStartWaitMs))
        throw std::runtime_error("cannot start Xvfb (Debian package xvfb): " + m_server.errorString().toStdString());
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(KioskStartWaitMs))
            throw std::runtime_error("Xvfb gave no display: " + m_server.readAllStandardError().toStdString());
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
}

bool KioskKeyboard::type(const QString &pin, qint64 stationPid)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    xdotool.setProcessEnvironment(environment);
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
