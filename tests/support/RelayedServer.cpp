/*
 * Points a copy of the tests' server settings at a relay's port and keeps a one-second answer
 * timeout until the destructor restores the default.
 */
#include "support/RelayedServer.h"

#include "core/database/Database.h"
#include "support/TestDatabase.h"

namespace testing_support {

RelayedServer::RelayedServer() : m_relay(TestDatabase::server().port), m_server(TestDatabase::server())
{
    m_server.port = m_relay.port();
    core::Database::setAnswerTimeout(1);
}

RelayedServer::~RelayedServer()
{
    core::Database::setAnswerTimeout(core::DatabaseServer::AnswerTimeoutSeconds);
}

bool RelayedServer::open(const QString &dataFolder) const
{
    // If the relay is not listening, no connection is tried.
    return m_relay.listening() && core::Database::openServer(m_server, dataFolder);
}

} // namespace testing_support
