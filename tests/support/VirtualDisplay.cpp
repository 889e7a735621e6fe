/*
 * Runs an Xvfb server, and openbox on request, as child processes, and stops both on destruction.
 * start must succeed first: it reads the display number Xvfb prints and sets the name that
 * environment() puts in DISPLAY. startWindowManager then hands that environment to openbox and to
 * the xdotool probes that wait for it. Every failure leaves its reason in m_error.
 */
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace testing_support {

namespace {

// Ten seconds for each single wait (start, output, exit) and for the whole openbox check.
constexpr int ServerWaitMs = 10000;

// terminate asks the process to end; kill follows if it has not ended within the wait. The last
// wait collects a killed process.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(ServerWaitMs))
        process.kill();
    process.waitForFinished(ServerWaitMs);
}

} // namespace

VirtualDisplay::~VirtualDisplay()
{
    // The window manager goes first, while the display it is connected to still exists.
    stop(m_windowManager);
    stop(m_server);
}

bool VirtualDisplay::start()
{
    // The server picks a free display and writes its number once it accepts clients.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x1024x24")});
    if (!m_server.waitForStarted(ServerWaitMs)) {
        m_error = QStringLiteral("cannot start Xvfb (Debian package xvfb): ") + m_server.errorString();
        return false;
    }
    // -displayfd 1 makes Xvfb write the number to its standard output, so the line may take
    // several reads to arrive.
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(ServerWaitMs)) {
            m_error = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            return false;
        }
    }
    // A line "99\n" gives the name ":99".
    m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
    return true;
}

bool VirtualDisplay::startWindowManager()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        m_error = QStringLiteral("openbox (Debian package openbox) is not installed");
        return false;
    }
    m_windowManager.setProcessEnvironment(environment());
    m_windowManager.start(QStringLiteral("openbox"), {});
    if (!m_windowManager.waitForStarted(ServerWaitMs)) {
        m_error = QStringLiteral("cannot start openbox: ") + m_windowManager.errorString();
        return false;
    }
    // It manages the display once the display's active window is a property it keeps.
    const QDeadlineTimer deadline(ServerWaitMs);
    // Runs xdotool every 20 ms until its output no longer contains the complaint about
    // active-window support, or until the one shared deadline expires.
    for (;;) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment());
        xdotool.setProcessChannelMode(QProcess::MergedChannels);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
        xdotool.waitForFinished(ServerWaitMs);
        if (!xdotool.readAll().contains("claims not to support"))
            return true;
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("openbox does not manage the display");
            return false;
        }
        QThread::msleep(20);
    }
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

} // namespace testing_support
