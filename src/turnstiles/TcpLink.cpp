#include "turnstiles/TcpLink.h"

#include <sys/socket.h>

namespace turnstiles {

TcpLink::TcpLink(QObject *parent) : QObject(parent)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(ConnectTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        fail(QAbstractSocket::SocketTimeoutError,
             QStringLiteral("sem resposta em %1 ms").arg(m_connectTimer.interval()));
    });
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_connectTimer.stop();
        emit connected();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { fail(error, m_socket.errorString()); });
    connect(&m_socket, &QTcpSocket::disconnected, this,
            [this] { fail(QAbstractSocket::RemoteHostClosedError, QStringLiteral("conexão encerrada pela catraca")); });
    connect(&m_socket, &QTcpSocket::readyRead, this, &TcpLink::readyRead);
}

TcpLink::~TcpLink()
{
    close();
}

void TcpLink::open(const QString &host, quint16 port, quint16 localPort)
{
    close();
    m_ended = false;
    if (localPort != 0 && !m_socket.bind(QHostAddress::Any, localPort, QAbstractSocket::ReuseAddressHint)) {
        fail(m_socket.error(), m_socket.errorString());
        return;
    }
    m_connectTimer.start();
    m_socket.connectToHost(host, port);
}

void TcpLink::close()
{
    m_ended = true;
    m_connectTimer.stop();
    m_socket.abort();
}

bool TcpLink::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool TcpLink::send(const QByteArray &bytes)
{
    return isOpen() && !peerClosed() && m_socket.write(bytes) == bytes.size();
}

// The peer's end of stream may wait unread: bytes sent now would reach nobody.
bool TcpLink::peerClosed() const
{
    char next = 0;
    const qintptr descriptor = m_socket.socketDescriptor();
    return descriptor >= 0 && ::recv(int(descriptor), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

QByteArray TcpLink::readAll()
{
    return m_socket.readAll();
}

void TcpLink::fail(int number, const QString &description)
{
    if (m_ended)
        return;
    m_ended = true;
    m_connectTimer.stop();
    m_socket.abort();
    emit failed(number, description);
}

} // namespace turnstiles
