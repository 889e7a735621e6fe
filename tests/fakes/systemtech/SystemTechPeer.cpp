/*
 * Plays a controller that serves one station connection at a time, reassembles the station's bytes
 * into frames and can write frames back. A frame has a 27-byte header: 0x7B; 32-bit little-endian
 * fields for 1, the command, the parameter, 0, the data length and 0; a one-byte sum; and 0x7D. A
 * nonzero length adds the data, its 32-bit big-endian sum and 0x7E 0x03, and each station frame is
 * followed by CR LF. read records each frame and can answer release commands; the first malformed
 * frame stops parsing until the next connection. stall, drop, close and listenAgain let a test
 * make the port unreachable or end the connection.
 */
#include "fakes/systemtech/SystemTechPeer.h"

#include <QTest>
#include <algorithm>

namespace fakes {

namespace {

constexpr int HeaderSize = 27;
constexpr int WaitMs = 5000;
constexpr quint8 ReleaseCommand = 0x8C;

// Reads four bytes little-endian starting at at, so bytes 05 00 00 00 give 5.
quint32 number(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

void append32(QByteArray &bytes, quint32 value)
{
    // Writes the least significant byte first, matching number.
    for (int i = 0; i < 4; ++i)
        bytes += char((value >> (8 * i)) & 0xFF);
}

quint8 sum(const QByteArray &bytes, int from, int to)
{
    // Sums bytes in [from, to) and keeps the low 8 bits, so 0xFF plus 0x02 gives 0x01.
    unsigned total = 0;
    for (int i = from; i < to; ++i)
        total += quint8(bytes.at(i));
    return quint8(total);
}

} // namespace

SystemTechPeer::SystemTechPeer()
{
    m_server.setListenBacklogSize(0); // so that one connection left waiting fills the queue
    m_server.listen(QHostAddress::LocalHost);
    // The port is saved so listenAgain can reopen the same port after close.
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, &SystemTechPeer::take);
}

bool SystemTechPeer::isConnected() const
{
    // False before any station has connected.
    return m_station && m_station->state() == QAbstractSocket::ConnectedState;
}

bool SystemTechPeer::waitForConnection(int count)
{
    // m_connections counts accepted connections, so waiting for count 2 waits until the station
    // has reconnected once.
    return QTest::qWaitFor([&] { return m_connections >= count && isConnected(); }, WaitMs);
}

void SystemTechPeer::drop()
{
    if (m_station)
        m_station->close();
}

bool SystemTechPeer::waitForDisconnection()
{
    return QTest::qWaitFor([&] { return !isConnected(); }, WaitMs);
}

void SystemTechPeer::stall()
{
    // Pausing leaves the listening socket open; with the backlog of 0 set in the constructor, the
    // filler's connection occupies the queue.
    m_server.pauseAccepting();
    m_queueFiller.connectToHost(QHostAddress::LocalHost, port());
    m_queueFiller.waitForConnected(WaitMs);
}

void SystemTechPeer::close()
{
    // Stops listening first, so the station cannot reconnect, then ends the current connection.
    m_server.close();
    drop();
}

bool SystemTechPeer::listenAgain()
{
    // Fails if the saved port cannot be bound again.
    return m_server.listen(QHostAddress::LocalHost, m_port);
}

QByteArray SystemTechPeer::fingerprint(const QByteArray &identifier)
{
    // The data is four zero bytes followed by the identifier.
    return frame(0x1B, 0, QByteArray(4, '\0') + identifier);
}

QByteArray SystemTechPeer::pin(const QByteArray &digits, quint8 command)
{
    return frame(command, 0, QByteArray(10, '\0') + digits);
}

QByteArray SystemTechPeer::tag(const QByteArray &tag)
{
    return frame(0x8B, 0, tag);
}

QByteArray SystemTechPeer::probe(const QByteArray &digits)
{
    constexpr quint8 command = 0x8A;
    // The parameter depends on the digit count: 4 digits give 0xA9 - 1 - 0x8A - 4 = 26 (0x1A).
    return frame(command, quint8(0xA9 - 1 - command - digits.size()), digits);
}

QByteArray SystemTechPeer::frame(quint8 command, quint32 parameter, const QByteArray &data)
{
    QByteArray bytes("\x7B");
    append32(bytes, 1);
    append32(bytes, command);
    append32(bytes, parameter);
    append32(bytes, 0);
    append32(bytes, quint32(data.size()));
    append32(bytes, 0);
    // The header sum covers bytes 1 to 24, from the first field up to the sum byte itself.
    bytes += char(sum(bytes, 1, 25));
    bytes += '\x7D';
    // A frame with no data is the bare header, with no data sum or end bytes.
    if (data.isEmpty())
        return bytes;
    quint32 total = 0;
    for (const char byte : data)
        total += quint8(byte);
    bytes += data;
    // The data sum is written big-endian, unlike the header fields.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((total >> shift) & 0xFF);
    return bytes + "\x7E\x03";
}

QByteArray SystemTechPeer::ownChecks(QByteArray frame)
{
    // Inverting the header sum byte makes it differ from the computed sum.
    frame[25] = char(frame.at(25) ^ 0xFF);
    if (frame.size() > HeaderSize) {
        const qsizetype checkAt = frame.size() - 6;
        // A data sum of 0x00000123, stored as 00 00 01 23, becomes 23 01 00 00.
        std::reverse(frame.begin() + checkAt, frame.begin() + checkAt + 4); // little-endian
        frame[frame.size() - 2] = '\x0D';
        frame[frame.size() - 1] = '\x0A';
    }
    return frame;
}

void SystemTechPeer::write(const QByteArray &bytes)
{
    // With no station connected, the bytes are dropped.
    if (m_station) {
        m_station->write(bytes);
        m_station->flush();
    }
}

bool SystemTechPeer::waitForFrames(qsizetype count)
{
    return QTest::qWaitFor([&] { return m_frames.size() >= count; }, WaitMs);
}

QString SystemTechPeer::describe(const QByteArray &frame)
{
    // Anything shorter than a header is shown as raw text.
    if (frame.size() < HeaderSize)
        return QString::fromLatin1(frame);
    // The command byte is shown as two hex digits and the parameter in decimal; command 0x8C with
    // parameter 0 gives "8C/0".
    const QString head =
        QStringLiteral("%1/%2").arg(quint8(frame.at(5)), 2, 16, QLatin1Char('0')).arg(number(frame, 9)).toUpper();
    // The data lies between the header and the 6-byte trailer of sum and end bytes.
    const QByteArray data = frame.mid(HeaderSize, frame.size() - HeaderSize - 6);
    if (data.isEmpty())
        return head;
    // NUL bytes are shown as \0 so the text stays readable.
    if (data.size() != 80)
        return head + QLatin1Char(' ') + QString::fromLatin1(QByteArray(data).replace('\0', "\\0"));
    QStringList lines;
    // An 80-byte data block is shown as four trimmed 20-character lines joined by '|'.
    for (int at = 0; at < 80; at += 20)
        lines << QString::fromLatin1(data.mid(at, 20)).trimmed();
    return head + QLatin1Char(' ') + lines.join(QLatin1Char('|'));
}

// One station at a time: a new connection replaces the one before.
void SystemTechPeer::take()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The old socket is released later rather than at once. Clearing the buffer and the broken
        // flag makes parsing start fresh for the new station.
        if (m_station)
            m_station->deleteLater();
        m_station = socket;
        m_pending.clear();
        m_broken = false;
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, &SystemTechPeer::read);
    }
}

bool SystemTechPeer::wellFormed(const QByteArray &bytes, qsizetype size)
{
    // size excludes the CR LF that must follow every station frame.
    if (bytes.mid(size, 2) != "\r\n")
        return false;
    if (size == HeaderSize)
        return true;
    quint32 total = 0;
    for (qsizetype i = HeaderSize; i < size - 6; ++i)
        total += quint8(bytes.at(i));
    const QByteArray check = bytes.mid(size - 6, 4);
    // The data sum is compared big-endian, then the frame must end with 0x7E 0x03.
    return quint32(quint8(check.at(0)) << 24 | quint8(check.at(1)) << 16 | quint8(check.at(2)) << 8
                   | quint8(check.at(3)))
               == total
           && bytes.mid(size - 2, 2) == "\x7E\x03";
}

void SystemTechPeer::read()
{
    m_pending += m_station->readAll();
    // Parsing waits for at least a whole header and stops for good on this connection after a bad
    // frame.
    while (!m_broken && m_pending.size() >= HeaderSize) {
        const bool header = m_pending.at(0) == '\x7B' && m_pending.at(26) == '\x7D'
                            && quint8(m_pending.at(25)) == sum(m_pending, 1, 25);
        // The length is trusted only from a valid header; otherwise it is 0, so the frame is
        // judged bad below.
        const quint32 length = header ? number(m_pending, 17) : 0;
        const qsizetype size = length == 0 ? HeaderSize : HeaderSize + qsizetype(length) + 6;
        // An incomplete frame waits for more bytes, CR LF included: length 10 gives size 43, so 45
        // bytes are needed.
        if (header && length <= 1024 && m_pending.size() < size + 2)
            return;
        if (!header || length > 1024 || !wellFormed(m_pending, size)) {
            // The whole remaining buffer is recorded behind "bad", so the test sees exactly what
            // failed.
            m_frames << "bad" + m_pending;
            m_broken = true;
            return;
        }
        m_frames << m_pending.left(size);
        // A release command is answered with a header-only release frame.
        if (m_answerReleases && quint8(m_pending.at(5)) == ReleaseCommand)
            write(frame(ReleaseCommand));
        // Removes the frame and its CR LF, so the loop can parse the next frame.
        m_pending.remove(0, size + 2);
    }
}

} // namespace fakes
