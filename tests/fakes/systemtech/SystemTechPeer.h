#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace fakes {

// A SystemTech terminal on loopback: takes the station's connection, keeps every frame the
// station sends (cut by the frame's own length, the CR LF after it checked), acknowledges each
// release frame with its own 0x8C unless told not to, sends the frames a test gives it in any
// number of writes, and can drop the connection.
class SystemTechPeer : public QObject
{
public:
    SystemTechPeer();

    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }
    bool isConnected() const;
    // Waits for the station's connection number `count` (1 for the first).
    bool waitForConnection(int count = 1);
    // Closes the station's connection from the terminal's side.
    void drop();
    bool waitForDisconnection();
    // From now on a connect is never answered: the queue of connections waiting is kept full.
    void stall();
    // Stops listening and drops the station: every connect is refused.
    void close();
    // Listens again on the same port after close().
    bool listenAgain();

    // A frame with a right header and data check.
    static QByteArray frame(quint8 command, quint32 parameter = 0, const QByteArray &data = {});
    // The frame as a terminal whose own rules differ sends it: its header check, its data check
    // and the two bytes that end it are not those the station computes.
    static QByteArray ownChecks(QByteArray frame);
    // The terminal's identifications, each where the terminal puts it.
    static QByteArray fingerprint(const QByteArray &identifier);
    static QByteArray pin(const QByteArray &digits, quint8 command = 0x8A);
    static QByteArray tag(const QByteArray &tag);
    // A frame whose header check is A9, so that 0xA9 0x7D stands right before the digits.
    static QByteArray probe(const QByteArray &digits);
    void write(const QByteArray &bytes);
    // A terminal that takes the release frames and never acknowledges them.
    void leaveReleasesUnanswered() { m_answerReleases = false; }

    // The frames the station sent, without their CR LF. Bytes that are no frame with its checks
    // and CR LF end up as one entry "bad" followed by them, and nothing after them is read.
    QList<QByteArray> received() const { return m_frames; }
    bool waitForFrames(qsizetype count);
    // A frame as "<command in hex>/<parameter>" and, for a frame with data, its 20-byte display
    // lines without their padding, joined by "|" ("8C/3 ACESSO|LIBERADO||"), or its other data
    // with a zero byte as "\0".
    static QString describe(const QByteArray &frame);

private:
    void take();
    void read();
    static bool wellFormed(const QByteArray &bytes, qsizetype size);

    QTcpServer m_server;
    quint16 m_port = 0;
    QTcpSocket m_queueFiller;
    QPointer<QTcpSocket> m_station;
    QByteArray m_pending;
    bool m_broken = false;
    bool m_answerReleases = true;
    QList<QByteArray> m_frames;
    int m_connections = 0;
};

} // namespace fakes
