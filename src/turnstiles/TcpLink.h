#pragma once

#include <QDateTime>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <optional>

namespace turnstiles {

// A turnstile's TCP client connection to its configured address, from a chosen local port
// when asked. A connect unanswered within the bound fails like a refused, lost or closed
// connection; each connection fails once, and close() ends it without a failure. Every
// connection has a socket of its own, so an attempt never inherits what a failed one left.
class TcpLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 5000;

    // While one lives, deliver() keeps to the connection given: the turnstile's own
    // identification, read on that connection, is answered on it or not at all.
    class Asked
    {
    public:
        Asked(TcpLink &link, quint64 connection);
        ~Asked();
        Asked(const Asked &) = delete;
        Asked &operator=(const Asked &) = delete;

    private:
        TcpLink &m_link;
        std::optional<quint64> m_before;
    };

    explicit TcpLink(QObject *parent = nullptr);
    // Closes first: the socket's last signals must not reach a half-destroyed owner.
    ~TcpLink() override;

    // Ends the connection there is and starts a new one; the outcome is connected() or failed().
    void open(const QString &host, quint16 port, quint16 localPort = 0);
    void close();
    bool isOpen() const;
    QAbstractSocket::SocketState state() const;
    // The connection open now, told apart from the ones before and after it; 0 when none is.
    quint64 connection() const { return isOpen() ? m_connection : 0; }
    // False when the bytes could not go out whole: not connected, or the peer has closed its
    // side (its close not yet read).
    bool send(const QByteArray &bytes);
    // A command that must reach the turnstile within the release bound: every byte has left the
    // socket and been acknowledged by the peer's kernel and, where the turnstile answers it,
    // answered() holds, both on the connection the command went out on. Otherwise the
    // connection is reset, so the kernel drops what it still holds for the peer, and fails. The
    // answer is why it did not reach ("" when it did); bytes the peer's own kernel took before
    // the reset are beyond recall. `whose` names the command in lostRelease().
    QString deliver(const QByteArray &bytes, const std::function<bool()> &answered = {}, const QString &whose = {});
    QByteArray readAll();
    // What the last failure may have left undone: the unanswered command that reached on that
    // connection within the release bound before it failed, named; empty when none did.
    QString lostRelease() const { return m_lostRelease; }

    // The connect bound; tests fire it.
    QTimer &connectTimer() { return m_connectTimer; }

signals:
    void connected();
    void failed(int number, const QString &description);
    void readyRead();

private:
    // The socket of a new connection, in place of the one before.
    void replaceSocket();
    bool peerClosed() const;
    // Bytes our kernel sent, or holds to send, that the peer's kernel has not acknowledged.
    int unacknowledged() const;
    void reset(const QString &reason);
    void fail(int number, const QString &description);
    // The last command that reached, when this connection fails within the bound after it.
    QString deliveredJustBefore() const;

    QTcpSocket *m_socket = nullptr; // a child; none before the first connection
    QTimer m_connectTimer;
    bool m_ended = true;              // closed, or failed already
    quint64 m_connection = 0;         // counts the connections opened
    QString m_failure;                // why the last one ended
    std::optional<quint64> m_askedOn; // the connection an identification being decided came on
    struct Delivered
    {
        quint64 connection = 0;
        QString whose;
        QDateTime at;
    };
    Delivered m_delivered; // the last command that reached
    QString m_lostRelease;
};

} // namespace turnstiles
