#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace fakes {

// The CGI interface of an Intelbras controller on loopback: it challenges every request without
// valid Digest credentials, then answers each path from a script (200 and the scripted body),
// stalls the paths it is told to, and answers 404 to anything else. It keeps the request lines
// it accepted and every byte it received.
class IntelbrasPeer : public QObject
{
public:
    static constexpr int WaitMs = 5000;

    IntelbrasPeer(QByteArray user, QByteArray password);

    quint16 port() const { return m_server.serverPort(); }
    // The answer to requests whose path begins with path ("/cgi-bin/AccessUser.cgi").
    void answer(const QByteArray &path, const QByteArray &body) { m_script.insert(path, body); }
    // Requests to path get no answer at all.
    void stall(const QByteArray &path) { m_stalled.append(path); }

    // "GET /cgi-bin/... HTTP/1.1" of each request let in, in order.
    QList<QByteArray> requestLines() const { return m_requestLines; }
    QByteArray received() const { return m_received; }
    int challenges() const { return m_challenges; }
    bool waitForRequests(qsizetype count);

private:
    void take();
    void serve(QTcpSocket *client, QByteArray &pending);
    bool authorised(const QByteArray &method, const QByteArray &uri, const QList<QByteArray> &headers) const;

    QByteArray m_user;
    QByteArray m_password;
    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_script;
    QList<QByteArray> m_stalled;
    QList<QByteArray> m_requestLines;
    QByteArray m_received;
    int m_challenges = 0;
};

} // namespace fakes
