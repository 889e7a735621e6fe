#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>
#include <functional>

namespace handoff {

// tcpSockAbre: the UDP socket on which other programs and stations send commands. Datagrams
// are read BatchSize at a time; the rest are read from the event loop, so that a flood does not
// keep other events waiting.
class UdpCommandListener
{
public:
    static constexpr quint16 DefaultPort = 7778;
    static constexpr int BatchSize = 64;
    using Handler = std::function<void(const QByteArray &datagram, const QHostAddress &sender)>;

    explicit UdpCommandListener(Handler handler);

    // Binds the port (0: any free port); false when it cannot be bound.
    bool listen(quint16 port = DefaultPort);
    quint16 port() const { return m_socket.localPort(); }

private:
    void readPending();

    QUdpSocket m_socket;
    Handler m_handler;
    bool m_reading = false;
    bool m_continuing = false; // a read of the rest is queued
};

} // namespace handoff
