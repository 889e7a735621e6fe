#pragma once

#include <QString>
#include <QtGlobal>

namespace core {

// The TLS of a MariaDB connection, made by the station itself: the MySQL driver can check a
// server's chain against a CA but neither the server's name nor that TLS is used at all (a
// server without TLS is talked to in plain text). The driver connects instead to a local socket
// of a relay, which opens the server's connection, asks for TLS before any account data goes
// out, checks the server's certificate against the CA and its name or address against the
// host, and only then hands the driver's login on. A server that does not speak TLS or cannot
// prove itself is refused: the driver sees an error that says why, and nothing of the
// account reaches the server. So is a connection on which anything comes after the greeting
// before TLS stands: a server sends nothing there, so someone on the way would be answering for
// it; nothing received in plain text is read once TLS begins.
//
// The relays run on a thread of their own (the driver waits on the caller's thread) until the
// program ends; their sockets live in a folder only this user can open.
class ServerTlsRelay
{
public:
    // The error numbers the driver reports for the relay's refusals, numbers a server may send
    // (the client library takes one of its own from a server for a malformed packet): the
    // server's TLS or certificate refused (ER_HANDSHAKE_ERROR), the server not reached in time
    // (ER_NET_READ_ERROR).
    static constexpr int TlsRefusedErrorNumber = 1043;
    static constexpr int UnreachableErrorNumber = 1158;

    // The local socket through which the driver reaches host:port over TLS checked against
    // caFile; made on first use and kept. Empty with the reason in error when the CA file holds
    // no certificate or no local socket can be made. connectSeconds bounds the server's
    // connection and its TLS handshake.
    static QString localSocket(const QString &host, quint16 port, const QString &caFile, int connectSeconds,
                               QString *error);
};

} // namespace core
