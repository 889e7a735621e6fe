/*
 * Models a peer that accepts a TCP connection on loopback but does not read it. A small receive
 * buffer set on the listener lets the sender's window fill. take accepts lazily on first use.
 * resume later drains what the kernel kept, and kill closes with a reset.
 */
#include "fakes/FrozenPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakes {

FrozenPeer::FrozenPeer(int receiveBuffer)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Set before listening, so the connection inherits it and its window is scaled to it.
    ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Port 0 lets bind pick a free port; getsockname then reads back the port that was chosen.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
    ::listen(m_listener, 4);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
}

FrozenPeer::~FrozenPeer()
{
    if (m_connection >= 0)
        ::close(m_connection);
    ::close(m_listener);
}

// The first connection the kernel took.
bool FrozenPeer::take()
{
    // The accept is non-blocking, so this stays false until the station has connected. Once
    // accepted, the connection is kept and reused.
    if (m_connection < 0)
        m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return m_connection >= 0;
}

FrozenPeer::Woken FrozenPeer::resume(int quietMs)
{
    Woken woken;
    if (!take())
        return woken;
    char chunk[4096];
    for (;;) {
        // Reads until the socket is empty. An empty socket waits up to quietMs for more, and a
        // timeout, an orderly close (0), a reset or another error ends the read with what was
        // gathered.
        const ssize_t got = ::recv(m_connection, chunk, sizeof chunk, 0);
        if (got > 0) {
            woken.received.append(chunk, got);
            continue;
        }
        if (got == 0) {
            woken.closed = true;
            return woken;
        }
        if (errno == ECONNRESET) {
            woken.reset = true;
            return woken;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return woken;
        pollfd readable{m_connection, POLLIN, 0};
        if (::poll(&readable, 1, quietMs) <= 0)
            return woken;
    }
}

void FrozenPeer::kill()
{
    if (!take())
        return;
    // Linger on with a zero timeout makes close discard unread data and send a reset instead of an
    // orderly close.
    const linger dropUnread{1, 0};
    ::setsockopt(m_connection, SOL_SOCKET, SO_LINGER, &dropUnread, sizeof dropUnread);
    ::close(m_connection);
    // Cleared so the destructor does not close it again, and so a later take can accept another
    // queued connection.
    m_connection = -1;
}

} // namespace fakes
