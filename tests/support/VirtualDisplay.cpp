#include "support/VirtualDisplay.h"

namespace testing_support {

namespace {
constexpr int ServerWaitMs = 10000;
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(ServerWaitMs))
        m_server.kill();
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
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(ServerWaitMs)) {
            m_error = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            return false;
        }
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
    return true;
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

} // namespace testing_support
