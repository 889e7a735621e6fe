#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace core {

// Finds out, without waiting for it, when a database server that was lost answers again: a
// connection to its port counts as an answer once the server's first bytes (its greeting)
// arrive. A try that is refused, cut or left unanswered for TryLimitMs fails, and the next
// comes PauseMs later, until one is answered or stop() is called.
class ServerProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr int TryLimitMs = 10000;

    explicit ServerProbe(int pauseMs, QObject *parent = nullptr);

    // Tries host:port now (or after a pause), and again after every failed try.
    void watch(const QString &host, quint16 port, bool afterPause = false);
    void stop();
    bool watching() const { return m_watching; }

    // The bound of a try and the pause before the next (tests fire them).
    QTimer &tryLimit() { return m_tryLimit; }
    QTimer &pause() { return m_pause; }

signals:
    void answered();

private:
    void tryNow();
    void tryFailed();

    QTcpSocket m_socket;
    QTimer m_tryLimit;
    QTimer m_pause;
    QString m_host;
    quint16 m_port = 0;
    bool m_watching = false;
};

} // namespace core
