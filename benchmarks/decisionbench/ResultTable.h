#pragma once

#include "decisionbench/ScenarioBenchmarks.h"
#include "decisionbench/StartupProbe.h"

#include <QStringList>
#include <optional>

namespace decisionbench {

// The targets of a large gym's station.
struct Targets
{
    static constexpr double MedianMs = 1.0;
    static constexpr double P99Ms = 5.0;
    static constexpr double HistoryChangePercent = 20.0;
    static constexpr double StartupSeconds = 1.5;
    static constexpr double PeakMegabytes = 150.0;
};

// The report: one line per scenario on the full history beside its median on a tenth of it,
// the outcome mismatches, and the summary line.
class ResultTable
{
public:
    ResultTable(ScenarioResults fullHistory, ScenarioResults tenthHistory, QStringList mismatches,
                std::optional<StartupMeasure> startup, QString startupFailure);

    void print() const;
    // The summary line: "worst median 0.41 ms, worst p99 1.9 ms, history x10 changes median by 6 %, ...".
    QString summary() const;
    // Identifications checked once and scenarios timed that did not come to the expected outcome.
    QStringList outcomeMismatches() const;

private:
    // How much ten times the history moves a scenario's median, in percent.
    double historyChange(const std::string &scenario) const;
    double worstHistoryChange() const;
    bool scenarioMeetsTargets(const std::string &scenario) const;

    ScenarioResults m_full;
    ScenarioResults m_tenth;
    QStringList m_mismatches;
    std::optional<StartupMeasure> m_startup;
    QString m_startupFailure;
};

} // namespace decisionbench
