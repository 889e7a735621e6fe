/*
 * Runs a QTcpServer on a given address and port. take adopts each new socket, records its peer
 * port and appends everything it reads to m_received. The newest socket becomes the one that send
 * and drop use. The waits spin the event loop through QTest::qWaitFor for at most WaitMs.
 */
#include "fakes/LoopbackPeer.h"

#include <QTest>

namespace fakes {

LoopbackPeer::LoopbackPeer() : LoopbackPeer(QHostAddress(QHostAddress::LocalHost), 0)
{
}

LoopbackPeer::LoopbackPeer(const QHostAddress &address, quint16 port) : m_address(address)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackPeer::take);
    m_server.listen(m_address, port);
    m_port = m_server.serverPort();
}

LoopbackPeer::~LoopbackPeer() = default;

// The temporary server frees the port on return, so another process could take it before it is
// used.
quint16 LoopbackPeer::freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::Any, 0);
    return server.serverPort();
}

bool LoopbackPeer::connected() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

void LoopbackPeer::take()
{
    // The latest connection replaces m_client, while the earlier sockets keep recording what they
    // receive.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        m_clientPorts.append(client->peerPort());
        connect(client, &QTcpSocket::readyRead, this, [this, client] { m_received += client->readAll(); });
        m_client = client;
    }
}

void LoopbackPeer::send(const QList<QByteArray> &pieces)
{
    for (const QByteArray &piece : pieces) {
        m_client->write(piece);
        m_client->flush();
        // Waiting after each piece makes each piece leave as its own write instead of being merged
        // with the next.
        m_client->waitForBytesWritten(WaitMs);
    }
}

void LoopbackPeer::drop()
{
    if (m_client)
        m_client->close();
}

void LoopbackPeer::refuseConnections()
{
    m_server.close();
}

bool LoopbackPeer::listenAgain()
{
    // Reuses the port read at construction, so clients can reconnect where they were before.
    return m_server.listen(m_address, m_port);
}

bool LoopbackPeer::waitForConnections(int count)
{
    // Requires both that count connections have been seen and that the latest one is still
    // connected.
    return QTest::qWaitFor([&] { return m_clientPorts.size() >= count && connected(); }, WaitMs);
}

bool LoopbackPeer::waitForReceived(qsizetype bytes)
{
    return QTest::qWaitFor([&] { return m_received.size() >= bytes; }, WaitMs);
}

} // namespace fakes
