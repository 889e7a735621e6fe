#pragma once

#include "core/database/DatabaseServer.h"

#include <QString>
#include <optional>

namespace decisionbench {

// Start-up to ready of the whole station on a generated database, and the peak memory of the
// process that ran it.
struct StartupMeasure
{
    double seconds = 0;
    double peakMegabytes = 0;
};

class StartupProbe
{
public:
    static inline const QString Option = QStringLiteral("--startup");
    static inline const QString ServerOption = QStringLiteral("--startup-server");

    // In this process: builds the station on a copy of databaseFile (or on server's database
    // holding it), starts it and prints the measure on standard output. Returns the process's
    // exit code.
    static int runHere(const QString &databaseFile, const std::optional<core::DatabaseServer> &server);
    // Runs this program again with Option (and ServerOption giving the server's port), so the
    // peak belongs to the station alone. nullopt with the reason in error when the child fails
    // or takes too long.
    static std::optional<StartupMeasure> runInChild(const QString &databaseFile,
                                                    const std::optional<core::DatabaseServer> &server, QString *error);
};

} // namespace decisionbench
