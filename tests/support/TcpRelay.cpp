#include "support/TcpRelay.h"

#include <QTcpSocket>

namespace testing_support {

TcpRelay::TcpRelay(quint16 serverPort) : m_serverPort(serverPort)
{
    QObject::connect(&m_relay, &QTcpServer::newConnection, &m_relay, [this] { relay(); });
    if (m_relay.listen(QHostAddress::LocalHost))
        m_port = m_relay.serverPort();
}

QString TcpRelay::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void TcpRelay::relay()
{
    while (QTcpSocket *client = m_relay.nextPendingConnection()) {
        ++m_connections;
        auto *server = new QTcpSocket(client);
        QObject::connect(client, &QTcpSocket::readyRead, server,
                         [client, server] { server->write(client->readAll()); });
        QObject::connect(server, &QTcpSocket::readyRead, client,
                         [client, server] { client->write(server->readAll()); });
        QObject::connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(server, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}

void TcpRelay::goAway()
{
    m_relay.close();
    for (QTcpSocket *client : m_relay.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        client->abort();
}

bool TcpRelay::comeBack()
{
    return m_relay.listen(QHostAddress::LocalHost, m_port);
}

} // namespace testing_support
