#pragma once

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

    // In this process: builds the station on a copy of databaseFile, starts it and prints the
    // measure on standard output. Returns the process's exit code.
    static int runHere(const QString &databaseFile);
    // Runs this program again with Option, so the peak belongs to the station alone.
    // nullopt with the reason in error when the child fails or takes too long.
    static std::optional<StartupMeasure> runInChild(const QString &databaseFile, QString *error);
};

} // namespace decisionbench
