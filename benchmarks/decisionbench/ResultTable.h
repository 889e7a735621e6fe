#pragma once

#include "decisionbench/ScenarioBenchmarks.h"
#include "decisionbench/StartupProbe.h"

#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace decisionbench {

// The targets of a large gym's station, on the engine of its database.
struct Targets
{
    const char *engine = "SQLite";
    double medianMs = 0.40;
    double p99Ms = 1.5;
    double historyChangePercent = 10.0;
    double startupSeconds = 1.5;
    double peakMegabytes = 150.0;

    static Targets sqlite() { return {}; }
    // Each statement is a round trip to the server there.
    static Targets mariaDb() { return {"MariaDB", 2.0, 6.0}; }
};

// The report: one line per scenario on the full history beside its median on a tenth of it,
// the outcome mismatches, and the summary line.
class ResultTable
{
public:
    ResultTable(const Targets &targets, qint64 historyRows, ScenarioResults fullHistory, ScenarioResults tenthHistory,
                QStringList mismatches, std::optional<StartupMeasure> startup, QString startupFailure);

    void print() const;
    // The summary line: "worst median 0.41 ms, worst p99 1.90 ms at 20000000 history rows, history x10 changes
    // median by 6 %, start-up 0.13 s, peak 39 MB".
    QString summary() const;
    // Identifications checked once and scenarios timed that did not come to the expected outcome.
    QStringList outcomeMismatches() const;

private:
    // How much ten times the history moves a scenario's median, in percent (shown per scenario).
    double historyChange(const std::string &scenario) const;
    static double worstMedian(const ScenarioResults &results);
    // How much ten times the history moves the worst median, in percent: the target.
    double worstMedianHistoryChange() const;
    // Median and p99; the history's target is on the worst median.
    bool scenarioMeetsTargets(const std::string &scenario) const;

    Targets m_targets;
    qint64 m_historyRows;
    ScenarioResults m_full;
    ScenarioResults m_tenth;
    QStringList m_mismatches;
    std::optional<StartupMeasure> m_startup;
    QString m_startupFailure;
};

} // namespace decisionbench
