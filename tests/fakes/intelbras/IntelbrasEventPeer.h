#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpSocket>

namespace fakes {

// An Intelbras facial controller posting its access events to the station: it connects to the
// station's port (from the address a test names), writes a post in any number of pieces (the
// station runs between two pieces, not after the last) and keeps what the station answers until
// the station closes the connection.
class IntelbrasEventPeer : public QObject
{
public:
    static constexpr int WaitMs = 5000;

    // The lines of an access event as the controller writes them.
    static QByteArray accessEvent(const QByteArray &userId, const QByteArray &userName);
    // An HTTP post of body, with its Content-Length.
    static QByteArray post(const QByteArray &body);
    // The same post in chunked transfer coding: chunks of chunkSize bytes (sizes in hex, CR LF
    // lines), the last chunk and an empty trailer.
    static QByteArray chunkedPost(const QByteArray &body, qsizetype chunkSize);

    IntelbrasEventPeer();

    bool connectTo(quint16 port, const QHostAddress &from = QHostAddress::LocalHost);
    void send(const QList<QByteArray> &pieces);
    void send(const QByteArray &bytes) { send(QList<QByteArray>{bytes}); }
    void close() { m_socket.close(); }

    // Waits until the station closed the connection.
    bool waitForClose();
    QByteArray received() const { return m_received; }
    // The JSON document of the answer (after its header block), without the three CR LF.
    QByteArray answerDocument() const;

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace fakes
