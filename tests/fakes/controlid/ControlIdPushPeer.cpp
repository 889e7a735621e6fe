/*
 * Builds raw HTTP posts for a fake terminal and drives one client socket that sends them to the
 * station's push port. The builders are static and return complete byte strings; chunked bodies
 * come from chunkedBody. Connecting always goes through bindFrom, which binds the chosen loopback
 * source address and attaches the handler that appends every answered byte to m_received.
 * connectTo waits while processing events; connectAndPost blocks so the station runs only
 * afterwards.
 */
#include "fakes/controlid/ControlIdPushPeer.h"

#include "fakes/HttpChunks.h"

#include <QTest>

namespace fakes {

QByteArray ControlIdPushPeer::post(const QByteArray &path, const QByteArray &body)
{
    // Content-Length is the body's size in bytes.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray ControlIdPushPeer::chunkedPost(const QByteArray &path, const QByteArray &body, qsizetype chunkSize)
{
    QByteArray post = "POST " + path
                      + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
    return post + chunkedBody(body, chunkSize);
}

QByteArray ControlIdPushPeer::imagePost(const QByteArray &pixels)
{
    QByteArray head = "POST /new_biometric_image.fcgi?session=x HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: application/octet-stream\r\nContent-Length: ";
    const QByteArray fields = "\r\n\r\n";
    // The body: padding after the header, then the pixels, so the head is exactly ImageHeadSize.
    const int fixed = int(head.size() + fields.size());
    // Takes the digit count of pixels + ImageHeadSize, which is never smaller than the
    // Content-Length written, because padding is below ImageHeadSize. For 1000 pixels, 1307 has 4
    // digits and the length written, padding + 1000, lies in 1000..1306, so it also has 4 digits.
    const int lengthDigits = int(QByteArray::number(pixels.size() + ImageHeadSize).size());
    const int padding = ImageHeadSize - fixed - lengthDigits;
    head += QByteArray::number(padding + pixels.size()) + fields + QByteArray(padding, 'x');
    // Catches a digit count that differed from the length actually written.
    Q_ASSERT(head.size() == ImageHeadSize);
    return head + pixels;
}

bool ControlIdPushPeer::bindFrom(const QHostAddress &from)
{
    // If bind fails, no handler is connected and the caller gets false.
    if (!m_socket.bind(from))
        return false;
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
    return true;
}

bool ControlIdPushPeer::connectTo(quint16 port, const QHostAddress &from)
{
    if (!bindFrom(from))
        return false;
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // qWaitFor processes events, so the station accepts the connection while this waits.
    return QTest::qWaitFor([this] { return connected(); }, WaitMs);
}

bool ControlIdPushPeer::connectAndPost(quint16 port, const QByteArray &bytes)
{
    if (!bindFrom(QHostAddress::LocalHost))
        return false;
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // waitForConnected blocks without the event loop; the station sees the connection only once
    // control returns.
    if (!m_socket.waitForConnected(WaitMs))
        return false;
    m_socket.write(bytes);
    // Fails if the bytes are not all handed to the system within WaitMs.
    return m_socket.waitForBytesWritten(WaitMs);
}

void ControlIdPushPeer::send(const QList<QByteArray> &pieces)
{
    for (const QByteArray &piece : pieces) {
        m_socket.write(piece);
        // The flush pushes each piece out now, and the 20 ms wait with events lets the station
        // read it before the next piece.
        m_socket.flush();
        QTest::qWait(20);
    }
}

bool ControlIdPushPeer::waitForAnswers(int count)
{
    // Counts occurrences of "HTTP/1.1 200 OK" in everything received, so answers with other
    // statuses never count.
    return QTest::qWaitFor([&] { return answers() >= count; }, WaitMs);
}

bool ControlIdPushPeer::waitForClose()
{
    // True once the socket is unconnected, whether the station closed it or close() aborted it.
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, WaitMs);
}

} // namespace fakes
