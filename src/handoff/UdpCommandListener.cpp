/*
 * Receives command datagrams on a UDP socket and passes each valid one, with its sender, to the
 * handler given at construction. readPending runs on readyRead and reads at most BatchSize
 * datagrams. If more remain, it queues one more pass through the event loop. m_reading stops
 * re-entry from a handler that runs the event loop.
 */
#include "handoff/UdpCommandListener.h"

#include <QNetworkDatagram>
#include <QScopeGuard>

#include <utility>

namespace handoff {

UdpCommandListener::UdpCommandListener(Handler handler) : m_handler(std::move(handler))
{
    QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { readPending(); });
}

bool UdpCommandListener::listen(quint16 port)
{
    return m_socket.bind(QHostAddress::AnyIPv4, port);
}

void UdpCommandListener::readPending()
{
    // A handler that yields does not read the next datagrams inside itself.
    if (m_reading)
        return;
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    for (int read = 0; read < BatchSize && m_socket.hasPendingDatagrams(); ++read) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (datagram.isValid() && m_handler)
            m_handler(datagram.data(), datagram.senderAddress());
    }
    // std::exchange sets m_continuing and returns its old value, so at most one queued pass waits
    // at a time.
    if (m_socket.hasPendingDatagrams() && !std::exchange(m_continuing, true)) {
        QMetaObject::invokeMethod(
            &m_socket,
            [this] {
                m_continuing = false;
                readPending();
            },
            Qt::QueuedConnection);
    }
}

} // namespace handoff
