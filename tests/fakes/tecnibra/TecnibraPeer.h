#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace fakes {

// A Tecnibra controller on loopback: takes the station's connection, keeps every line the
// station sends (cut at its CR, kept without it), sends what a test gives it in any number of
// writes, and can drop the connection.
class TecnibraPeer : public QObject
{
public:
    TecnibraPeer();

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    // Waits for the station's connection number `count` (1 for the first).
    bool waitForConnection(int count = 1);
    // Closes the station's connection from the controller's side.
    void drop();
    void write(const QByteArray &bytes);

    QList<QByteArray> received() const { return m_lines; }
    bool waitForLines(qsizetype count);

private:
    void take();
    void read();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_station;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
    int m_connections = 0;
};

} // namespace fakes
