#include "fakes/tecnibra/TecnibraPeer.h"

#include <QHostAddress>
#include <QTest>

namespace fakes {

TecnibraPeer::TecnibraPeer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &TecnibraPeer::take);
}

bool TecnibraPeer::waitForConnection(int count)
{
    return QTest::qWaitFor([&] { return m_connections >= count && m_station; });
}

void TecnibraPeer::take()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_station)
            m_station->deleteLater();
        m_station = socket;
        // A line half-received on the previous connection must not become the start of the new
        // one's first line.
        m_pending.clear();
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, &TecnibraPeer::read);
    }
}

void TecnibraPeer::read()
{
    m_pending += m_station->readAll();
    for (qsizetype end = m_pending.indexOf('\r'); end >= 0; end = m_pending.indexOf('\r')) {
        m_lines << m_pending.left(end);
        // Removing end + 1 bytes drops the CR too; any LF after it starts the next line.
        m_pending.remove(0, end + 1);
    }
}

void TecnibraPeer::drop()
{
    if (m_station) {
        m_station->disconnectFromHost();
        m_station->deleteLater();
    }
}

void TecnibraPeer::write(const QByteArray &bytes)
{
    m_station->write(bytes);
    m_station->flush();
}

bool TecnibraPeer::waitForLines(qsizetype count)
{
    return QTest::qWaitFor([&] { return m_lines.size() >= count; });
}

} // namespace fakes
