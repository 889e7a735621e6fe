/*
 * Runs a fake HTTP terminal on a loopback port. Each accepted socket gets its own buffer; every
 * readyRead appends to that buffer and lets serve cut out as many complete requests as it holds.
 * serve records each complete request before the page's script decides what happens to it: no
 * answer, an aborted connection, or its body with its status. Because the buffer belongs to one
 * connection, requests split across several reads and requests sent back to back are both handled.
 */
#include "fakes/controlid/ControlIdPeer.h"

#include <QTcpSocket>
#include <QTest>
#include <memory>

namespace fakes {

ControlIdPeer::ControlIdPeer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &ControlIdPeer::take);
    // Port 0 lets the system choose a free port, and port() reads that port back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

bool ControlIdPeer::waitForRequests(qsizetype count)
{
    // Processes events while polling, so the station can run; returns false if count requests are
    // not recorded within WaitMs.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, WaitMs);
}

void ControlIdPeer::take()
{
    // One newConnection signal can stand for several queued connections, so the loop drains all of
    // them.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        // The buffer is shared with the lambda only, so it lives exactly as long as that
        // connection's readyRead handler.
        auto pending = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, this, [this, client, pending] {
            *pending += client->readAll();
            serve(client, *pending);
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void ControlIdPeer::serve(QTcpSocket *client, QByteArray &pending)
{
    for (;;) {
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        // With no blank line yet, the head is incomplete; the bytes stay buffered for the next
        // read.
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = pending.left(headEnd).split('\n');
        Request request;
        qsizetype length = 0;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // value(1) gives an empty target when the request line has fewer than two words.
        request.target = requestLine.value(1);
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            // Header names are lower-cased, so "Content-Length" and "content-length" both match.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                request.contentType = value;
        }
        // Waits for the whole body. For example, a head ending at offset 100 with Content-Length
        // 20 needs 124 bytes; until then the head is parsed again on every read.
        if (pending.size() < headEnd + 4 + length)
            return;
        request.body = pending.mid(headEnd + 4, length);
        // Removing exactly one request lets the loop go on to the next request in the buffer.
        pending.remove(0, headEnd + 4 + length);
        m_requests.append(request);

        const QByteArray page =
            request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
        // Stalled requests are still recorded above. The loop continues, so later requests on the
        // same connection are still parsed.
        if (m_stalled.contains(page))
            continue;
        if (m_dropped.contains(page)) {
            // The socket is gone after abort, so parsing stops here and any buffered remainder is
            // never served.
            client->abort();
            return;
        }
        const QByteArray body = m_script.value(page, "{}");
        const int status = m_statuses.value(page, 200);
        // Only 200 gets the reason phrase "OK"; every other status is sent as "Error".
        client->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
                      + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\n\r\n" + body);
    }
}

} // namespace fakes
