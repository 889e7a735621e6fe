#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace fakes {

// The HTTP interface of a Control iD terminal on loopback: HTTP/1.1 with Content-Length bodies.
// It records every request and answers by page (the path before "?") from a script; pages it is
// told to stall get no answer, pages it is told to drop close the connection, and any other
// page gets "{}", each with 200 unless told another status. A stalled page answers the requests
// that come after it is told to answer again.
class ControlIdPeer : public QObject
{
public:
    static constexpr int WaitMs = 5000;

    struct Request
    {
        QByteArray target; // "/login.fcgi", "/execute_actions.fcgi?session=..."
        QByteArray contentType;
        QByteArray body;
    };

    ControlIdPeer();

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    void answer(const QByteArray &page, const QByteArray &body) { m_script.insert(page, body); }
    void stall(const QByteArray &page) { m_stalled.append(page); }
    void answerAgain(const QByteArray &page) { m_stalled.removeAll(page); }
    void drop(const QByteArray &page) { m_dropped.append(page); }
    // Requests to page are answered with this HTTP status (and the page's body).
    void status(const QByteArray &page, int status) { m_statuses.insert(page, status); }

    const QList<Request> &requests() const { return m_requests; }
    bool waitForRequests(qsizetype count);

private:
    void take();
    void serve(QTcpSocket *client, QByteArray &pending);

    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_script;
    QList<QByteArray> m_stalled;
    QList<QByteArray> m_dropped;
    QMap<QByteArray, int> m_statuses;
    QList<Request> m_requests;
};

} // namespace fakes
