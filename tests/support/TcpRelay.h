#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace testing_support {

// A relay on a loopback port of its own to a server on another: each connection is piped to
// the server byte for byte. It can go away (every connection cut, nothing listening) and come
// back on the same port, as a server that is lost for a while does.
class TcpRelay
{
public:
    explicit TcpRelay(quint16 serverPort);
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    // False when no loopback port was free.
    bool listening() const { return m_relay.isListening(); }
    quint16 port() const { return m_port; }
    // "127.0.0.1:port".
    QString hostAndPort() const;
    void goAway();
    bool comeBack();
    // Connections taken so far.
    int connections() const { return m_connections; }

private:
    void relay();

    quint16 m_serverPort;
    QTcpServer m_relay;
    quint16 m_port = 0;
    int m_connections = 0;
};

} // namespace testing_support
