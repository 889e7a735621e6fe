/*
 * Pipes loopback connections to a server while a test injects faults. Each accepted client socket
 * owns its server-side socket as a child: pairs() finds live connections through that link, and
 * cut() breaks it by reparenting the server side. Bytes move in pass() on each readyRead, or in
 * passTick() every TickMs once throttled. held() decides what waits, and cut words and random loss
 * look only at client bytes. ThreadedTcpRelay builds one TcpRelay on a thread of its own and runs
 * every call there, blocking until it is done.
 */
#include "support/TcpRelay.h"

#include <QTcpSocket>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <utility>

namespace testing_support {

namespace {

const char *const Spoke = "spoke"; // a socket's bytes were passed on before
const char *const AnswersLost = "answersLost"; // a server's side whose answers go nowhere

bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether bytes hold word with no letter, digit or '_' right before or after it.
bool holdsWord(const QByteArray &bytes, const QByteArray &word)
{
    // Every occurrence is tried, so in "READ COMMITTED; COMMIT" the match inside COMMITTED fails
    // and the later whole word matches.
    for (qsizetype at = bytes.indexOf(word); at >= 0; at = bytes.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || !isWordCharacter(bytes[at - 1])) && (end == bytes.size() || !isWordCharacter(bytes[end])))
            return true;
    }
    return false;
}

} // namespace

TcpRelay::TcpRelay(quint16 serverPort) : m_serverPort(serverPort)
{
    // m_relay is the context of both connections, so the lambdas run on the thread that owns it
    // and stop once it is destroyed.
    QObject::connect(&m_relay, &QTcpServer::newConnection, &m_relay, [this] { relay(); });
    m_tick.setInterval(TickMs);
    QObject::connect(&m_tick, &QTimer::timeout, &m_relay, [this] { passTick(); });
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
        // The server side is a child of the client: deleting the client on disconnect deletes it
        // too, and pairs() and cut() rely on this link.
        auto *server = new QTcpSocket(client);
        QObject::connect(client, &QTcpSocket::readyRead, server, [this, client, server] { pass(client, server, false); });
        QObject::connect(server, &QTcpSocket::readyRead, client, [this, client, server] { pass(server, client, true); });
        // A server that closes is passed on as a graceful disconnect, and a server error as an
        // abort of the client.
        QObject::connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(server, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(server, &QTcpSocket::connected, server, [this, server] { holdBack(server); });
        holdBack(client);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}

void TcpRelay::pass(QTcpSocket *from, QTcpSocket *to, bool answer)
{
    if (held(from, answer)) {
        // Held bytes stay unread in from. m_whenHeld is swapped for an empty function before it
        // runs, so it fires once even when it calls back into the relay.
        if (from->bytesAvailable() > 0 && m_whenHeld)
            std::exchange(m_whenHeld, {})();
        return;
    }
    // The mark is set before anything passes, so under stallAfterGreetings the server's first
    // answer passes and every later one is held.
    from->setProperty(Spoke, true);
    // While throttled nothing is read here; passTick reads at most m_bytesPerTick from each side.
    if (m_bytesPerTick != 0)
        return; // the next tick passes them
    const QByteArray bytes = from->readAll();
    if (!answer && !m_cutsAt.isEmpty() && holdsWord(bytes, m_cutsAt.first())) {
        // Only the first word of the list is looked for; once it has cut, the next word becomes
        // the target, on any connection.
        m_cutsAt.removeFirst();
        cut(from, to);
        return;
    }
    // Unlike a cut, these bytes still go on to the server below, and the hold covers every
    // connection until resume.
    if (!answer && !m_holdAfter.isEmpty() && holdsWord(bytes, m_holdAfter)) {
        m_holdAfter.clear();
        m_answersHeld = true;
    }
    if (!answer && loses(from, to, bytes))
        return;
    to->write(bytes);
}

// Whether the client's bytes are lost, at random: cut there, or passed on with every answer after
// them held; either way the server's side closes a while later.
bool TcpRelay::loses(QTcpSocket *client, QTcpSocket *server, const QByteArray &bytes)
{
    // The loss draw comes first and only a loss draws the second coin, so a fixed seed gives the
    // same outcomes for the same sequence of client reads.
    if (m_lossShare <= 0 || !std::bernoulli_distribution(m_lossShare)(m_losses))
        return false;
    if (std::bernoulli_distribution(0.5)(m_losses)) {
        cut(client, server);
    } else {
        // The statement reaches the server, but the mark makes held() keep back every later answer
        // on this server side.
        server->write(bytes);
        server->setProperty(AnswersLost, true);
    }
    // server is the timer's context, so the timer does not fire if the socket is deleted first.
    QTimer::singleShot(m_serverCloseMs, server, [server] { server->abort(); });
    return true;
}

void TcpRelay::loseAtRandom(double share, quint32 seed, int serverCloseMs)
{
    m_lossShare = share;
    m_losses.seed(seed);
    m_serverCloseMs = serverCloseMs;
}

void TcpRelay::stall(std::function<void()> whenHeld)
{
    m_stalled = true;
    m_whenHeld = std::move(whenHeld);
}

void TcpRelay::stallAfterGreetings(std::function<void()> whenHeld)
{
    m_greetingsOnly = true;
    m_whenHeld = std::move(whenHeld);
}

void TcpRelay::holdAnswers(std::function<void()> whenHeld)
{
    m_answersHeld = true;
    m_whenHeld = std::move(whenHeld);
}

void TcpRelay::holdAnswersAfter(const QByteArray &clientSends)
{
    m_holdAfter = clientSends;
}

void TcpRelay::cutAt(const QByteArray &clientSends)
{
    m_cutsAt = {clientSends};
}

void TcpRelay::cutAt(const QList<QByteArray> &inTurn)
{
    m_cutsAt = inTurn;
}

// Nothing passes between the two any more; the server's side outlives the client's.
void TcpRelay::cut(QTcpSocket *client, QTcpSocket *server)
{
    // Removing every link in both directions also drops the readyRead, disconnect and error
    // hookups, so neither side's later events reach the other.
    QObject::disconnect(client, nullptr, server, nullptr);
    QObject::disconnect(server, nullptr, client, nullptr);
    // Reparenting takes the server side out of pairs() and keeps it open after the client is
    // deleted, until the relay itself is destroyed.
    server->setParent(&m_cutServers);
}

void TcpRelay::resume()
{
    // Clears every hold and pending cut, but leaves random loss, throttling and AnswersLost marks
    // alone, then passes on what waited in each live pair.
    m_stalled = false;
    m_greetingsOnly = false;
    m_answersHeld = false;
    m_holdAfter.clear();
    m_cutsAt.clear();
    for (const auto &[client, server] : pairs()) {
        pass(client, server, false);
        pass(server, client, true);
    }
}

void TcpRelay::throttle(int bytesPerSecond)
{
    // At TickMs = 10 there are 100 ticks a second, so 5000 B/s gives 50 bytes per tick; anything
    // below 100 B/s rounds to 0, which means unthrottled.
    m_bytesPerTick = qint64(bytesPerSecond) * TickMs / 1000;
    for (const auto &[client, server] : pairs()) {
        holdBack(client);
        holdBack(server);
    }
    if (m_bytesPerTick > 0) {
        m_tick.start();
        return;
    }
    m_tick.stop();
    // Unthrottling also calls resume, which ends any stall, hold or pending cut as well.
    resume();
}

void TcpRelay::passTick()
{
    if (m_stalled || m_greetingsOnly)
        return;
    for (const auto &[client, server] : pairs()) {
        // Reading at most m_bytesPerTick leaves the rest in the socket, whose small buffers make
        // the sender wait.
        server->write(client->read(m_bytesPerTick));
        if (!m_answersHeld)
            client->write(server->read(m_bytesPerTick));
    }
}

// While throttled a socket keeps little of what waits, in its buffer or the system's, so that
// the peer's writes wait once the link is full.
void TcpRelay::holdBack(QTcpSocket *socket) const
{
    socket->setReadBufferSize(m_bytesPerTick);
    if (m_bytesPerTick > 0)
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                int(std::max<qint64>(m_bytesPerTick, 4096)));
}

// Bytes from the client are held while the relay stalls; answers also while they are held.
// Stalled after greetings, only a connection's first answer (the server's greeting) passes.
bool TcpRelay::held(const QTcpSocket *from, bool answer) const
{
    if (m_greetingsOnly && (!answer || from->property(Spoke).toBool()))
        return true;
    return m_stalled || (answer && (m_answersHeld || from->property(AnswersLost).toBool()));
}

QList<std::pair<QTcpSocket *, QTcpSocket *>> TcpRelay::pairs() const
{
    QList<std::pair<QTcpSocket *, QTcpSocket *>> found;
    for (QTcpSocket *client : m_relay.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        // A cut connection's server side is no longer its child: nothing passes there.
        if (auto *server = client->findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
            found.append(std::make_pair(client, server));
    }
    return found;
}

void TcpRelay::goAway()
{
    m_relay.close();
    // Aborting deletes nothing at once: each client, with its server side, goes through the
    // deleteLater hooked to disconnected.
    for (QTcpSocket *client : m_relay.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        client->abort();
}

bool TcpRelay::comeBack()
{
    // Listens again on the port first taken, so clients set up with hostAndPort reconnect; returns
    // false if that port cannot be bound.
    return m_relay.listen(QHostAddress::LocalHost, m_port);
}

ThreadedTcpRelay::ThreadedTcpRelay(quint16 serverPort) : m_context(std::make_unique<QObject>())
{
    // invokeMethod on an object living in m_thread runs the work there, and building the relay
    // inside that call makes its sockets and timer belong to that thread.
    m_context->moveToThread(&m_thread);
    m_thread.start();
    inThread([&] { m_relay = std::make_unique<TcpRelay>(serverPort); });
}

ThreadedTcpRelay::~ThreadedTcpRelay()
{
    // The relay's QObjects belong to m_thread, so it is destroyed there before the thread stops.
    inThread([this] { m_relay.reset(); });
    m_thread.quit();
    m_thread.wait();
}

void ThreadedTcpRelay::inThread(const std::function<void()> &work) const
{
    // BlockingQueuedConnection waits until work has run, which is why callers may capture locals
    // by reference; calling this from the relay's own thread would deadlock.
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

void ThreadedTcpRelay::holdAnswers(std::function<void()> whenHeld)
{
    inThread([&] { m_relay->holdAnswers(std::move(whenHeld)); });
}

void ThreadedTcpRelay::holdAnswersAfter(const QByteArray &clientSends)
{
    inThread([&] { m_relay->holdAnswersAfter(clientSends); });
}

void ThreadedTcpRelay::cutAt(const QByteArray &clientSends)
{
    inThread([&] { m_relay->cutAt(clientSends); });
}

void ThreadedTcpRelay::loseAtRandom(double share, quint32 seed, int serverCloseMs)
{
    inThread([this, share, seed, serverCloseMs] { m_relay->loseAtRandom(share, seed, serverCloseMs); });
}

void ThreadedTcpRelay::resume()
{
    inThread([this] { m_relay->resume(); });
}

void ThreadedTcpRelay::throttle(int bytesPerSecond)
{
    inThread([&] { m_relay->throttle(bytesPerSecond); });
}

int ThreadedTcpRelay::connections() const
{
    int result = 0;
    inThread([&] { result = m_relay->connections(); });
    return result;
}

} // namespace testing_support
