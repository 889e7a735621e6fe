#pragma once

#include "core/database/DatabaseServer.h"
#include "support/TcpRelay.h"

#include <QString>

namespace testing_support {

// The tests' server reached through a relay that can hold what passes, with a short answer
// wait, while this lives: the usual wait comes back at its end.
class RelayedServer
{
public:
    RelayedServer();
    ~RelayedServer();
    RelayedServer(const RelayedServer &) = delete;
    RelayedServer &operator=(const RelayedServer &) = delete;

    // Opens the shared connection on the server through the relay; false when it does not open.
    bool open(const QString &dataFolder) const;
    ThreadedTcpRelay &relay() { return m_relay; }

private:
    ThreadedTcpRelay m_relay;
    core::DatabaseServer m_server;
};

} // namespace testing_support
