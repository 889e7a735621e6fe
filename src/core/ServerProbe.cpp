/*
 * Polls a lost server's port without blocking. watch() starts a try at once or after the pause
 * timer, and each try aborts the old socket, arms the single-shot try limit and connects. A socket
 * error or the limit's timeout reaches tryFailed(), which arms the pause whose timeout makes the
 * next try.
 */
#include "core/ServerProbe.h"

namespace core {

ServerProbe::ServerProbe(int pauseMs, QObject *parent) : QObject(parent)
{
    m_tryLimit.setObjectName(QStringLiteral("ServerProbeTryLimit"));
    m_tryLimit.setSingleShot(true);
    m_tryLimit.setInterval(TryLimitMs);
    m_pause.setObjectName(QStringLiteral("ServerProbePause"));
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_tryLimit, &QTimer::timeout, this, &ServerProbe::tryFailed);
    connect(&m_pause, &QTimer::timeout, this, &ServerProbe::tryNow);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &ServerProbe::tryFailed);
    // stop() runs before answered() so that a handler calling watch() again is not undone by this
    // probe's own reset afterwards.
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        stop();
        emit answered();
    });
}

void ServerProbe::watch(const QString &host, quint16 port, bool afterPause)
{
    stop();
    m_host = host;
    m_port = port;
    m_watching = true;
    if (afterPause)
        m_pause.start();
    else
        tryNow();
}

void ServerProbe::stop()
{
    m_watching = false;
    m_tryLimit.stop();
    m_pause.stop();
    m_socket.abort();
}

void ServerProbe::tryNow()
{
    if (!m_watching)
        return;
    m_socket.abort();
    m_tryLimit.start();
    m_socket.connectToHost(m_host, m_port);
}

void ServerProbe::tryFailed()
{
    // With the pause already running, this try has been counted as failed, so a second report
    // (error and limit both firing) does not restart the pause.
    if (!m_watching || m_pause.isActive())
        return;
    m_tryLimit.stop();
    m_socket.abort();
    m_pause.start();
}

} // namespace core
