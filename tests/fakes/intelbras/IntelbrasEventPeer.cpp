/*
 * Builds an access controller's event posts and plays the controller's side of one connection.
 * connectTo resets the socket and the answer buffer. send writes the pieces of a post with event
 * processing between them, while the handler attached in the constructor appends everything the
 * station answers. answerDocument then returns the JSON part of that answer.
 */
#include "fakes/intelbras/IntelbrasEventPeer.h"

#include "fakes/HttpChunks.h"

#include <QTest>

namespace fakes {

QByteArray IntelbrasEventPeer::accessEvent(const QByteArray &userId, const QByteArray &userName)
{
    // The body is one text part framed by the boundary "myboundary", ending with the closing
    // delimiter.
    return "--myboundary\r\nContent-Type: text/plain\r\n\r\nEvents[0].Code : AccessControl\r\n"
           "Events[0].Data.Method : 15\r\nEvents[0].Data.UserID : "
           + userId + "\r\nEvents[0].Data.UserName : " + userName + "\r\n--myboundary--\r\n";
}

QByteArray IntelbrasEventPeer::post(const QByteArray &body)
{
    return "POST /notification HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/x-mixed-replace\r\n"
           "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray IntelbrasEventPeer::chunkedPost(const QByteArray &body, qsizetype chunkSize)
{
    QByteArray post = "POST /notification HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/x-mixed-replace\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n";
    return post + chunkedBody(body, chunkSize);
}

IntelbrasEventPeer::IntelbrasEventPeer()
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_received += m_socket.readAll(); });
}

bool IntelbrasEventPeer::connectTo(quint16 port, const QHostAddress &from)
{
    // Clearing and aborting first makes a second connectTo start with an empty answer and a fresh
    // socket.
    m_received.clear();
    m_socket.abort();
    // Binding before connecting sets the source address the station sees for this connection.
    m_socket.bind(from);
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(WaitMs);
}

void IntelbrasEventPeer::send(const QList<QByteArray> &pieces)
{
    for (const QByteArray &piece : pieces) {
        if (&piece != &pieces.front())
            QTest::qWait(5); // each piece arrives on its own
        m_socket.write(piece);
        m_socket.flush();
    }
}

bool IntelbrasEventPeer::waitForClose()
{
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, WaitMs);
}

QByteArray IntelbrasEventPeer::answerDocument() const
{
    // The first blank line ends the header block; without one, an empty document is returned.
    const qsizetype body = m_received.indexOf("\r\n\r\n");
    if (body < 0)
        return {};
    QByteArray document = m_received.mid(body + 4);
    // The trailing three CR LF are removed only when all six bytes are there.
    if (document.endsWith("\r\n\r\n\r\n"))
        document.chop(6);
    return document;
}

} // namespace fakes
