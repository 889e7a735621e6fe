/*
 * Fake controller on a loopback port: take() adopts each new station socket, read() buffers its
 * bytes and cuts them into CR-ended lines, and the wait methods run the event loop until enough
 * connections or lines have arrived.
 */
#include "fakes/tecnibra/TecnibraController.h"

#include <QHostAddress>
#include <QTest>

namespace fakes {

TecnibraController::TecnibraController()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &TecnibraController::take);
}

bool TecnibraController::waitForConnection(int count)
{
    return QTest::qWaitFor([&] { return m_connections >= count && m_station; });
}

void TecnibraController::take()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Only the newest connection is served; an older socket is deleted and its unfinished line
        // dropped.
        if (m_station)
            m_station->deleteLater();
        m_station = socket;
        m_pending.clear();
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, &TecnibraController::read);
    }
}

void TecnibraController::read()
{
    m_pending += m_station->readAll();
    // Only CR ends a line, and a partial line waits in m_pending for a later read: "AB\rC" yields
    // "AB" and keeps "C".
    for (qsizetype end = m_pending.indexOf('\r'); end >= 0; end = m_pending.indexOf('\r')) {
        m_lines << m_pending.left(end);
        m_pending.remove(0, end + 1);
    }
}

void TecnibraController::drop()
{
    if (m_station) {
        m_station->disconnectFromHost();
        m_station->deleteLater();
    }
}

void TecnibraController::write(const QByteArray &bytes)
{
    m_station->write(bytes);
    m_station->flush();
}

bool TecnibraController::waitForLines(qsizetype count)
{
    return QTest::qWaitFor([&] { return m_lines.size() >= count; });
}

} // namespace fakes
