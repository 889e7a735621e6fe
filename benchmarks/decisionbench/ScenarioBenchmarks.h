#pragma once

#include <QStringList>
#include <map>
#include <string>
#include <vector>

namespace benchdata {
class ScenarioManifest;
struct Scenario;
} // namespace benchdata

namespace benchmark {
class State;
}

namespace decisionbench {

class DecisionBench;

// Time per decision of one scenario, the most statements one of its decisions ran, and how
// many of its timed decisions did not come to the expected outcome.
struct ScenarioResult
{
    double medianMs = 0;
    double p99Ms = 0;
    double statements = 0;
    double unexpectedOutcomes = 0;
};

using ScenarioResults = std::map<std::string, ScenarioResult>; // by scenario name

// A database the scenarios run on, and the label its results go under.
struct BenchTarget
{
    std::string label;
    DecisionBench &bench;
};

// The manifest's scenarios on databases of the same gym: each identification's outcome
// checked once, then each scenario timed on each database as a Google Benchmark of a fixed
// number of decisions cycling through its identifications. The benchmarks of one scenario
// on the databases run one after the other, so a change of load on the machine touches them
// alike. A scenario whose decisions change the data has each decision undone, outside the
// timing. The station clock moves on one second per decision within ten minutes, skipping
// every second that a kept access on that database was last stamped with: a second access
// within the same second is refused, and one member can be identified in several ways (PIN,
// code), so the seconds are kept by database, not by identification.
class ScenarioBenchmarks
{
public:
    // Throws std::runtime_error unless only accesses within the same second are refused.
    explicit ScenarioBenchmarks(const benchdata::ScenarioManifest &manifest);

    // One line per identification whose outcome is not the expected one.
    QStringList checkOutcomes(const BenchTarget &target);
    // The results by target label.
    std::map<std::string, ScenarioResults> run(const std::vector<BenchTarget> &targets, int decisionsPerScenario);

private:
    // The moment of a decision on the target's database and whether its stamp stays.
    int nextSecond(const BenchTarget &target, const std::string &identification, bool kept);
    void measure(const benchdata::Scenario &scenario, const BenchTarget &target, benchmark::State &state);

    const benchdata::ScenarioManifest &m_manifest;
    int m_second = 0;
    // The second each identification's last kept access was stamped with, by target label.
    std::map<std::string, std::map<std::string, int>> m_lastKeptSecond;
};

} // namespace decisionbench
