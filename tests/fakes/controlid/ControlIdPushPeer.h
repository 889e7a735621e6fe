#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

namespace fakes {

// A Control iD terminal in online mode: connects to the station's push port from a loopback
// address of its choice, posts requests (each piece its own write) and records the answers.
class ControlIdPushPeer
{
public:
    static constexpr int WaitMs = 5000;

    // The pixel bytes start at this offset of an image request, whatever its header.
    static constexpr int ImageHeadSize = 307;

    // A POST with its Content-Length.
    static QByteArray post(const QByteArray &path, const QByteArray &body);
    // A POST whose body goes in chunks of at most chunkSize bytes.
    static QByteArray chunkedPost(const QByteArray &path, const QByteArray &body, qsizetype chunkSize);
    // A fingerprint image post: a head of exactly ImageHeadSize bytes, then the pixels.
    static QByteArray imagePost(const QByteArray &pixels);

    bool connectTo(quint16 port, const QHostAddress &from = QHostAddress::LocalHost);
    // Connects and posts without letting the station run meanwhile: the station finds the
    // connection and its bytes at once, as with terminals that connect together.
    bool connectAndPost(quint16 port, const QByteArray &bytes);
    void send(const QList<QByteArray> &pieces);
    void send(const QByteArray &bytes) { send(QList<QByteArray>{bytes}); }
    void close() { m_socket.abort(); }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    // Waits, processing events, until count answers came or the station closed the connection.
    bool waitForAnswers(int count);
    bool waitForClose();
    int answers() const { return int(m_received.count("HTTP/1.1 200 OK")); }
    // Answers that let the person through (event 7).
    int releases() const { return int(m_received.count("{\"result\": {\"event\": 7,")); }

private:
    bool bindFrom(const QHostAddress &from);

    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace fakes
