/*
 * Keeps one TCP connection to a turnstile, numbering each connection and giving each a fresh
 * socket. A connect timeout, a socket error and the peer's close all go through fail(), which ends
 * the connection once and emits failed(); close() ends it without a signal. deliver() sends a
 * command and waits, under the release bound, until the peer's kernel has acknowledged every byte
 * and any expected answer holds. Otherwise it resets the connection with a zero linger, so the
 * bytes still held are dropped. A delivery counted good shortly before a failure is reported in
 * lostRelease().
 */
#include "turnstiles/TcpLink.h"

#include "core/Clock.h"
#include "handoff/ReleaseTarget.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <utility>

namespace turnstiles {

TcpLink::Asked::Asked(TcpLink &link, quint64 connection)
    : m_link(link)
    , m_before(std::exchange(link.m_askedOn, connection))
{
}

TcpLink::Asked::~Asked()
{
    m_link.m_askedOn = m_before;
}

TcpLink::TcpLink(QObject *parent) : QObject(parent)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(ConnectTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        fail(QAbstractSocket::SocketTimeoutError,
             QStringLiteral("sem resposta em %1 ms").arg(m_connectTimer.interval()));
    });
}

TcpLink::~TcpLink()
{
    close();
    // The abort in close() may still raise signals; cutting them off keeps them from reaching
    // members being destroyed.
    if (m_socket)
        m_socket->disconnect(this);
}

void TcpLink::open(const QString &host, quint16 port, quint16 localPort)
{
    close();
    replaceSocket();
    m_ended = false;
    // The counter moves on every open, so a connection number captured earlier never matches the
    // new connection.
    ++m_connection;
    // A failed bind fails the new connection right away; the connect timer is never started for
    // it.
    if (localPort != 0 && !m_socket->bind(QHostAddress::Any, localPort, QAbstractSocket::ReuseAddressHint)) {
        fail(m_socket->error(), m_socket->errorString());
        return;
    }
    m_connectTimer.start();
    m_socket->connectToHost(host, port);
}

// The old socket is closed already and says nothing more; it goes once its own signal, which
// may be running this, has returned.
void TcpLink::replaceSocket()
{
    if (m_socket) {
        m_socket->disconnect(this);
        // deleteLater is used because this may be running inside a signal of the old socket.
        m_socket->deleteLater();
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_connectTimer.stop();
        emit connected();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { fail(error, m_socket->errorString()); });
    connect(m_socket, &QTcpSocket::disconnected, this,
            [this] { fail(QAbstractSocket::RemoteHostClosedError, QStringLiteral("conexão encerrada pela catraca")); });
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpLink::readyRead);
}

void TcpLink::close()
{
    // Closing a live connection records that the station ended it; after a failure the failure's
    // own text is kept.
    if (!m_ended)
        m_failure = QStringLiteral("conexão encerrada pela estação");
    m_ended = true;
    m_connectTimer.stop();
    if (m_socket)
        m_socket->abort();
}

bool TcpLink::isOpen() const
{
    return state() == QAbstractSocket::ConnectedState;
}

QAbstractSocket::SocketState TcpLink::state() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

bool TcpLink::send(const QByteArray &bytes)
{
    // A full write only means the bytes are buffered by the socket; deliver() is what waits for
    // them to leave.
    return isOpen() && !peerClosed() && m_socket->write(bytes) == bytes.size();
}

// The peer's end of stream may wait unread: bytes sent now would reach nobody.
bool TcpLink::peerClosed() const
{
    char next = 0;
    const qintptr descriptor = m_socket->socketDescriptor();
    // A peek that returns 0 means an end of stream is waiting unread; no data (-1 without
    // blocking) or pending bytes count as still open, and nothing is consumed.
    return descriptor >= 0 && ::recv(int(descriptor), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

QString TcpLink::deliver(const QByteArray &bytes, const std::function<bool()> &answered, const QString &whose)
{
    // Inside an Asked scope, a connection that has since dropped or been replaced (connection()
    // differs, 0 when none) refuses the command.
    if (m_askedOn && *m_askedOn != connection())
        return QStringLiteral("a conexão em que ela pediu a liberação caiu");
    if (!send(bytes))
        return QStringLiteral("desconectada");
    const quint64 sentOn = m_connection;
    // The wait counts as lost if this connection failed or another was opened while it ran.
    const auto ended = [&] { return m_ended || m_connection != sentOn; };
    // Out of the socket and acknowledged by the peer's kernel: a peer whose window is full
    // leaves the command in ours, where a reset still withdraws it.
    const auto writtenOut = [&] { return m_socket->bytesToWrite() == 0 && unacknowledged() == 0; };
    m_socket->flush();
    // Success needs the condition met within the bound and the connection still the one sent on;
    // without an answered check, being acknowledged is enough.
    if (handoff::ReleaseBound::waitFor([&] { return ended() || (writtenOut() && (!answered || answered())); })
        && !ended()) {
        // Only unanswered commands are recorded, for deliveredJustBefore() to name if the
        // connection fails soon after.
        if (!answered)
            m_delivered = {sentOn, whose, core::Clock::now()};
        return {};
    }
    if (ended())
        return QStringLiteral("conexão perdida (%1)").arg(m_failure);
    const int bound = handoff::ReleaseBound::ms();
    // Bytes still in our socket or kernel are withdrawn by the reset; once fully acknowledged, the
    // peer already holds the command.
    if (!writtenOut()) {
        reset(QStringLiteral("não leu o comando em %1 ms; conexão reiniciada e o comando retirado").arg(bound));
        return m_failure;
    }
    reset(QStringLiteral("sem resposta em %1 ms; conexão reiniciada, mas o comando já estava com ela e "
                         "ainda pode ser cumprido quando ela voltar a ler")
              .arg(bound));
    return m_failure;
}

int TcpLink::unacknowledged() const
{
    int bytes = 0;
    const qintptr descriptor = m_socket->socketDescriptor();
    // No descriptor or a failed ioctl reads as nothing outstanding.
    if (descriptor < 0 || ::ioctl(int(descriptor), SIOCOUTQ, &bytes) != 0)
        return 0;
    return bytes;
}

// The kernel sends what it still holds for the peer unless the close drops it: an abort with a
// zero linger resets the connection and drops it.
void TcpLink::reset(const QString &reason)
{
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0) {
        const linger dropQueued{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &dropQueued, sizeof dropQueued);
    }
    // fail() then aborts the socket, and with this linger setting the close sends a reset.
    fail(QAbstractSocket::SocketTimeoutError, reason);
}

QByteArray TcpLink::readAll()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

void TcpLink::fail(int number, const QString &description)
{
    if (m_ended)
        return;
    m_ended = true;
    // Computed before m_failure so that the failure text carries the lost release too.
    m_lostRelease = deliveredJustBefore();
    m_failure = description + m_lostRelease;
    m_connectTimer.stop();
    // The socket is aborted before failed() is emitted, so handlers already see it closed.
    m_socket->abort();
    emit failed(number, description);
}

QString TcpLink::deliveredJustBefore() const
{
    // Only a delivery on the connection failing now counts: a failure 400 ms after it, within the
    // bound, adds "; 400 ms depois da liberação ...".
    if (m_delivered.connection != m_connection || !m_delivered.at.isValid())
        return {};
    const qint64 after = m_delivered.at.msecsTo(core::Clock::now());
    if (after > handoff::ReleaseBound::ms())
        return {};
    return QStringLiteral(
               "; %1 ms depois da liberação %2às %3, contada como entregue: a catraca pode não tê-la cumprido")
        .arg(after)
        .arg(m_delivered.whose.isEmpty() ? QString() : QStringLiteral("de %1 ").arg(m_delivered.whose),
             m_delivered.at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

} // namespace turnstiles
