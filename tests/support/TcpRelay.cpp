#include "support/TcpRelay.h"

#include <QTcpSocket>
#include <QVariant>

#include <utility>

namespace testing_support {

namespace {

const char *const Spoke = "spoke"; // a socket's bytes were passed on before

} // namespace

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
        QObject::connect(client, &QTcpSocket::readyRead, server, [this, client, server] { pass(client, server); });
        QObject::connect(server, &QTcpSocket::readyRead, client, [this, client, server] { pass(server, client); });
        QObject::connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(server, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}

void TcpRelay::pass(QTcpSocket *from, QTcpSocket *to)
{
    if (!holds(from)) {
        from->setProperty(Spoke, true);
        to->write(from->readAll());
        return;
    }
    if (from->bytesAvailable() > 0 && m_whenHeld)
        std::exchange(m_whenHeld, {})();
}

bool TcpRelay::holds(QTcpSocket *from) const
{
    if (m_stall != Stall::AfterGreetings)
        return m_stall == Stall::All;
    // The server's socket is the client's child; its first bytes are the greeting.
    return from->parent() == &m_relay || from->property(Spoke).toBool();
}

void TcpRelay::stall(std::function<void()> whenHeld)
{
    m_stall = Stall::All;
    m_whenHeld = std::move(whenHeld);
}

void TcpRelay::stallAfterGreetings(std::function<void()> whenHeld)
{
    m_stall = Stall::AfterGreetings;
    m_whenHeld = std::move(whenHeld);
}

void TcpRelay::resume()
{
    m_stall = Stall::None;
    for (QTcpSocket *client : m_relay.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        auto *server = client->findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
        pass(client, server);
        pass(server, client);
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

ThreadedTcpRelay::ThreadedTcpRelay(quint16 serverPort) : m_context(std::make_unique<QObject>())
{
    m_context->moveToThread(&m_thread);
    m_thread.start();
    inThread([&] { m_relay = std::make_unique<TcpRelay>(serverPort); });
}

ThreadedTcpRelay::~ThreadedTcpRelay()
{
    inThread([this] { m_relay.reset(); });
    m_thread.quit();
    m_thread.wait();
}

void ThreadedTcpRelay::inThread(const std::function<void()> &work) const
{
    QMetaObject::invokeMethod(m_context.get(), work, Qt::BlockingQueuedConnection);
}

bool ThreadedTcpRelay::listening() const
{
    bool result = false;
    inThread([&] { result = m_relay->listening(); });
    return result;
}

quint16 ThreadedTcpRelay::port() const
{
    return m_relay->port(); // set once, before the constructor returned
}

void ThreadedTcpRelay::goAway()
{
    inThread([this] { m_relay->goAway(); });
}

bool ThreadedTcpRelay::comeBack()
{
    bool result = false;
    inThread([&] { result = m_relay->comeBack(); });
    return result;
}

void ThreadedTcpRelay::stall(std::function<void()> whenHeld)
{
    inThread([&] { m_relay->stall(std::move(whenHeld)); });
}

void ThreadedTcpRelay::stallAfterGreetings(std::function<void()> whenHeld)
{
    inThread([&] { m_relay->stallAfterGreetings(std::move(whenHeld)); });
}

void ThreadedTcpRelay::resume()
{
    inThread([this] { m_relay->resume(); });
}

int ThreadedTcpRelay::connections() const
{
    int result = 0;
    inThread([&] { result = m_relay->connections(); });
    return result;
}

} // namespace testing_support
