#pragma once

#include "core/database/DatabaseServer.h"
#include "support/MariaDbServer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace decisionbench {

// The generated gyms on a MariaDB server of the benchmark's own, in a folder of the build: each
// gym is copied once onto a kept server (again only when the gym file or the server schema
// changed), and each run starts a server on a fresh copy of that server's data, on a loopback
// port free at the time, so the gyms kept are never written. The run's server stops with it.
class BenchServer
{
public:
    // Throws std::runtime_error when a server does not start or a copy fails.
    BenchServer(const QString &folder, const QStringList &gymFiles);
    ~BenchServer();
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;

    quint16 port() const { return m_server.port; }
    // The account the station opens a gym's database with on the server listening on port.
    static core::DatabaseServer account(const QString &gymFile, quint16 port);

private:
    static void keepCopies(const QString &keptFolder, const QStringList &gymFiles);
    static testing_support::MariaDbServer startRun(const QString &keptFolder, const QString &runFolder);

    testing_support::MariaDbServer m_server;
};

} // namespace decisionbench
