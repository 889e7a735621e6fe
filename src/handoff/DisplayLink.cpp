/*
 * Sends one message per connection, the item and the text joined by a line feed, waiting at most
 * TimeoutMs at each step; true only when the whole message has left the socket's buffer.
 */
#include "handoff/DisplayLink.h"

#include "core/Windows1252.h"

#include <QLocalSocket>

namespace handoff {

bool DisplayLink::poke(const QString &text) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(TimeoutMs))
        return false;
    socket.write(core::toWindows1252(m_item) + '\n' + core::toWindows1252(text));
    const bool delivered = socket.waitForBytesWritten(TimeoutMs) && socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(TimeoutMs);
    return delivered;
}

} // namespace handoff
