#include "handoff/UdpCommandListener.h"

#include <QNetworkDatagram>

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
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (datagram.isValid() && m_handler)
            m_handler(datagram.data(), datagram.senderAddress());
    }
}

} // namespace handoff
