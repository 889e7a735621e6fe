#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <random>
#include <utility>

namespace testing_support {

// A relay on a loopback port of its own to a server on another: each connection is piped to
// the server byte for byte. It can go away (every connection cut, nothing listening) and come
// back on the same port, as a server that is lost for a while does; or stall, as a server that
// stops answering does: connections stay open and new ones are taken, but no byte goes either
// way until it resumes and passes on what waited; or hold the server's answers alone, as a link
// that loses them on the way back does: what the client sends still reaches the server; or be
// a slow link; or lose a share of the client's statements, or of their answers, at random. Stalled after greetings, a new connection still hears the server's greeting, and
// nothing after it.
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
    // whenHeld runs once, at the first bytes held back.
    void stall(std::function<void()> whenHeld = {});
    void stallAfterGreetings(std::function<void()> whenHeld = {});
    void holdAnswers(std::function<void()> whenHeld = {});
    // Holds the server's answers from the moment a client sends bytes that hold clientSends as a
    // word of its own ("COMMIT", not the one in "READ COMMITTED"; those bytes still reach the
    // server), as a link lost right after a request: the request's own answer is the first held.
    void holdAnswersAfter(const QByteArray &clientSends);
    // Cuts the connection whose client sends bytes that hold clientSends as a word of its own (as
    // above), as a link lost right then: those bytes and all after them go nowhere either way, and
    // the server's side stays open while the relay lives (the server never learns of the cut).
    void cutAt(const QByteArray &clientSends);
    // The same for each of these in turn, on any connection: once one has cut, the next waits.
    void cutAt(const QList<QByteArray> &inTurn);
    void resume();
    // From now on at most bytesPerSecond go each way (0: as fast as they come), as over a slow
    // link: what waits is left unread, so that the sender waits for the link too.
    void throttle(int bytesPerSecond);
    // From now on each of the client's writes, a login's included, is lost with the chance share
    // (drawn from seed): half of them go nowhere, the other half reach the server, whose answers
    // on that connection go nowhere from then on. The server's side of a connection that lost
    // one is closed serverCloseMs later, as a server that finds the link dead does; the client's
    // waits. A share of 0 loses nothing more.
    void loseAtRandom(double share, quint32 seed = 0, int serverCloseMs = 0);
    // Connections taken so far.
    int connections() const { return m_connections; }

private:
    static constexpr int TickMs = 10;

    void relay();
    void pass(QTcpSocket *from, QTcpSocket *to, bool answer);
    void cut(QTcpSocket *client, QTcpSocket *server);
    bool loses(QTcpSocket *client, QTcpSocket *server, const QByteArray &bytes);
    bool held(const QTcpSocket *from, bool answer) const;
    void passTick();
    void holdBack(QTcpSocket *socket) const;
    QList<std::pair<QTcpSocket *, QTcpSocket *>> pairs() const; // client, server

    quint16 m_serverPort;
    QTcpServer m_relay;
    quint16 m_port = 0;
    int m_connections = 0;
    bool m_stalled = false;
    bool m_greetingsOnly = false;
    bool m_answersHeld = false;
    QByteArray m_holdAfter;
    QList<QByteArray> m_cutsAt; // the first cuts next
    QObject m_cutServers; // the server's sides of cut connections
    std::function<void()> m_whenHeld;
    qint64 m_bytesPerTick = 0;
    QTimer m_tick;
    double m_lossShare = 0;
    std::mt19937 m_losses;
    int m_serverCloseMs = 0;
};

// A TcpRelay served by a thread of its own, for a client that waits for the server on the
// test's thread (the station's shared connection blocks it while it connects or runs a
// statement, so a relay on that thread would never pass the bytes on).
class ThreadedTcpRelay
{
public:
    explicit ThreadedTcpRelay(quint16 serverPort);
    ~ThreadedTcpRelay();
    ThreadedTcpRelay(const ThreadedTcpRelay &) = delete;
    ThreadedTcpRelay &operator=(const ThreadedTcpRelay &) = delete;

    bool listening() const;
    quint16 port() const;
    void goAway();
    bool comeBack();
    // whenHeld runs on the relay's thread.
    void stall(std::function<void()> whenHeld = {});
    void stallAfterGreetings(std::function<void()> whenHeld = {});
    void holdAnswers(std::function<void()> whenHeld = {});
    void holdAnswersAfter(const QByteArray &clientSends);
    void cutAt(const QByteArray &clientSends);
    void resume();
    void throttle(int bytesPerSecond);
    void loseAtRandom(double share, quint32 seed = 0, int serverCloseMs = 0);
    int connections() const;

private:
    // Runs work on the relay's thread and waits for it.
    void inThread(const std::function<void()> &work) const;

    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives in m_thread
    std::unique_ptr<TcpRelay> m_relay;  // made, used and destroyed in m_thread
};

} // namespace testing_support
