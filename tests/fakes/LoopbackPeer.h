#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace fakes {

// A device on a free loopback port: it takes the station's connections (the latest one is the
// one it talks on), records every byte the station sends, sends bytes of its own and can drop
// the connection or refuse new ones.
class LoopbackPeer : public QObject
{
public:
    static constexpr int WaitMs = 5000;

    LoopbackPeer();
    // A device whose port is fixed, on an address of the loopback range of its own.
    LoopbackPeer(const QHostAddress &address, quint16 port);
    ~LoopbackPeer() override;

    // A local port that is free now, for a client that must connect from a port of its own.
    static quint16 freePort();

    quint16 port() const { return m_port; }
    // The station's local port of each connection taken, in order.
    const QList<quint16> &clientPorts() const { return m_clientPorts; }
    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    bool connected() const;

    // Sends on the latest connection, each piece as its own write.
    void send(const QList<QByteArray> &pieces);
    void send(const QByteArray &bytes) { send(QList<QByteArray>{bytes}); }
    // Closes the latest connection from this side.
    void drop();
    // Stops listening, so connects are refused, or listens again on the same port.
    void refuseConnections();
    bool listenAgain();

    // Wait, processing events, at most WaitMs.
    bool waitForConnections(int count);
    bool waitForReceived(qsizetype bytes);

private:
    void take();

    QTcpServer m_server;
    QHostAddress m_address = QHostAddress(QHostAddress::LocalHost);
    quint16 m_port = 0;
    QPointer<QTcpSocket> m_client;
    QList<quint16> m_clientPorts;
    QByteArray m_received;
};

} // namespace fakes
