#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>
#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakes {

// The Actuar turnstile on loopback: every connection's bytes are kept in the order the
// connections came; it answers the command unless told to stall, and tells when the station
// has closed a connection.
class ActuarPeer
{
public:
    struct Connection
    {
        QByteArray received;
        bool closed = false;
    };

    ActuarPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const qsizetype index = connections.size();
                connections.append(Connection{});
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    connections[index].received += socket->readAll();
                    if (answers && connections[index].received.size() >= 4)
                        socket->write("OK");
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, index] {
                    connections[index].closed = true;
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }

    // Waits (two seconds at most) until n connections brought their command.
    bool waitForCommands(qsizetype n)
    {
        return QTest::qWaitFor([&] { return commands().size() >= n; }, 2000);
    }
    bool waitForClosed(qsizetype n)
    {
        return QTest::qWaitFor([&] { return closedCount() >= n; }, 2000);
    }

    // The bytes of each connection, as upper-case hex.
    QStringList commands() const
    {
        QStringList all;
        for (const Connection &connection : connections) {
            if (!connection.received.isEmpty())
                all.append(QString::fromLatin1(connection.received.toHex(' ').toUpper()));
        }
        return all;
    }
    qsizetype closedCount() const
    {
        return std::count_if(connections.cbegin(), connections.cend(), [](const Connection &c) { return c.closed; });
    }

    QList<Connection> connections;
    bool answers = true;

private:
    QTcpServer m_server;
};

// A loopback port whose connections are never made: its queue of waiting connections is full,
// so the system drops every further connection request.
class StallingPort
{
public:
    StallingPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_filler >= 0 && ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~StallingPort()
    {
        for (const int fd : {m_filler, m_listener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StallingPort(const StallingPort &) = delete;
    StallingPort &operator=(const StallingPort &) = delete;

    // 0 when the port could not be set up.
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

} // namespace fakes
