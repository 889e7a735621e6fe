/*
 * Runs the manifest's scenarios as Google Benchmark cases, one per scenario and target, and reads
 * their counters back through a reporter instead of printing them. nextSecond gives each decision
 * a second on the target's clock that is not held by a kept access. measure times decide alone and
 * undoes the decisions that change data outside the timing. run registers every case, runs them,
 * clears them, and splits the "label/scenario" names back into results by target and scenario.
 */
#include "decisionbench/ScenarioBenchmarks.h"

#include "data/ScenarioManifest.h"
#include "decisionbench/DecisionBench.h"
#include "decisionbench/LatencySamples.h"
#include "decisionbench/UndoLog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace decisionbench {

namespace {

// The constructor keeps the identifications below this count, so nextSecond always finds a free
// second.
constexpr int ClockWindowSeconds = 600;
const std::string MedianCounter = "median_ms";
const std::string P99Counter = "p99_ms";
const std::string StatementsCounter = "statements";
const std::string UnexpectedCounter = "unexpected_outcomes";
// The name of the extra statistic registered in run; the collector recognises its aggregate rows
// by it.
const std::string LowestStatistic = "lowest";

// Keeps the runs' counters instead of printing them. Of repeated runs it keeps the lowest
// median, the one least disturbed by other work on the machine, and the median of the rest.
class CounterCollector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // A failed benchmark stops the whole run instead of leaving a gap in the results.
            if (run.error_occurred)
                throw std::runtime_error(run.benchmark_name() + ": " + run.error_message);
            const auto counter = [&run](const std::string &name) { return run.counters.at(name).value; };
            ScenarioResult &result = results[run.run_name.function_name];
            // A single run reports as an iteration. Repeated runs also give aggregates: the median
            // aggregate supplies all four values, and the lowest aggregate only its median.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                result = {counter(MedianCounter), counter(P99Counter), counter(StatementsCounter),
                          counter(UnexpectedCounter)};
            else if (run.aggregate_name == LowestStatistic)
                lowestMedians[run.run_name.function_name] = counter(MedianCounter);
        }
        // Applied after all rows, so the lowest median replaces the median aggregate's whatever
        // order the rows came in.
        for (const auto &[name, median] : lowestMedians)
            results[name].medianMs = median;
    }

    std::map<std::string, ScenarioResult> results; // by benchmark name
    std::map<std::string, double> lowestMedians;
};

} // namespace

ScenarioBenchmarks::ScenarioBenchmarks(const benchdata::ScenarioManifest &manifest) : m_manifest(manifest)
{
    if (manifest.repeatedAccessBlockMinutes() != 0)
        throw std::runtime_error("the scenarios refuse repeated accesses for minutes; the clock moves by seconds");
    std::size_t identifications = 0;
    for (const benchdata::Scenario &scenario : manifest.scenarios())
        identifications += scenario.identifications.size();
    // With every identification holding a kept second, at most 599 of the 600 seconds are taken,
    // so the search loop in nextSecond ends.
    if (identifications >= ClockWindowSeconds)
        throw std::runtime_error("more identifications than seconds in the clock's window");
}

int ScenarioBenchmarks::nextSecond(const BenchTarget &target, const std::string &identification, bool kept)
{
    // Kept seconds are tracked per target label, so each database's stamps are avoided separately,
    // while m_second is shared and keeps moving across targets.
    std::map<std::string, int> &lastKept = m_lastKeptSecond[target.label];
    const auto inUse = [&lastKept](int second) {
        return std::any_of(lastKept.cbegin(), lastKept.cend(),
                           [second](const auto &entry) { return entry.second == second; });
    };
    do {
        // Steps forward with wraparound, from 599 to 0, skipping every second that an
        // identification's last kept access holds.
        m_second = (m_second + 1) % ClockWindowSeconds;
    } while (inUse(m_second));
    // Only a kept decision claims its second, replacing that identification's earlier one; a
    // decision that is undone claims none.
    if (kept)
        lastKept[identification] = m_second;
    return m_second;
}

QStringList ScenarioBenchmarks::checkOutcomes(const BenchTarget &target)
{
    target.bench.activate();
    QStringList mismatches;
    for (const benchdata::Scenario &scenario : m_manifest.scenarios()) {
        // Any outcome other than "release" expects a denial.
        const bool expectRelease = scenario.outcome == "release";
        target.bench.useScenarioSettings(scenario.settings);
        for (const std::string &identification : scenario.identifications) {
            const Outcome outcome =
                target.bench.decide(QString::fromStdString(identification), nextSecond(target, identification, true));
            if (outcome.released != expectRelease)
                mismatches.append(QStringLiteral("%1 %2: %3 (\"%4\")")
                                      .arg(QString::fromStdString(target.label + "/" + scenario.name),
                                           QString::fromStdString(identification),
                                           outcome.released ? QStringLiteral("released") : QStringLiteral("denied"),
                                           outcome.message.simplified()));
        }
    }
    return mismatches;
}

void ScenarioBenchmarks::measure(const benchdata::Scenario &scenario, const BenchTarget &target,
                                 benchmark::State &state)
{
    DecisionBench &bench = target.bench;
    bench.activate();
    bench.useScenarioSettings(scenario.settings);
    std::optional<UndoLog> undoLog;
    // Created only for scenarios whose decisions change the data; each decision is undone right
    // after its timing ends.
    if (!scenario.repeatable)
        undoLog.emplace();
    LatencySamples samples;
    // max_iterations equals the fixed iteration count set in run, so adding samples never
    // reallocates during timing.
    samples.reserve(std::size_t(state.max_iterations));
    const bool expectRelease = scenario.outcome == "release";
    quint64 statements = 0;
    int unexpected = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        // Cycles through the identifications: with three, the decisions use 0, 1, 2, 0, …
        const std::string &identification = scenario.identifications[next++ % scenario.identifications.size()];
        const int second = nextSecond(target, identification, scenario.repeatable);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = bench.decide(QString::fromStdString(identification), second);
        // Only decide is timed; choosing the second and undoing stay outside the measurement.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (undoLog)
            undoLog->undo();
        // Manual time, so Google Benchmark's own timing matches the samples.
        state.SetIterationTime(took.count());
        samples.add(took.count() * 1000);
        // Keeps the largest statement count of any one decision.
        statements = std::max(statements, outcome.statements);
        unexpected += outcome.released != expectRelease;
    }
    state.counters[MedianCounter] = samples.median();
    state.counters[P99Counter] = samples.percentile(99);
    state.counters[StatementsCounter] = double(statements);
    state.counters[UnexpectedCounter] = unexpected;
}

std::map<std::string, ScenarioResults> ScenarioBenchmarks::run(const std::vector<BenchTarget> &targets,
                                                               int decisionsPerScenario)
{
    for (const benchdata::Scenario &scenario : m_manifest.scenarios()) {
        for (const BenchTarget &target : targets) {
            // The name joins label and scenario with a slash; the loop below splits it back at the
            // first slash.
            benchmark::RegisterBenchmark(
                (target.label + "/" + scenario.name).c_str(),
                [this, &scenario, &target](benchmark::State &state) { measure(scenario, target, state); })
                ->Iterations(decisionsPerScenario)
                ->ComputeStatistics(
                    LowestStatistic,
                    [](const std::vector<double> &values) { return *std::min_element(values.begin(), values.end()); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    CounterCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Cleared so a later call registers its own cases instead of running these again.
    benchmark::ClearRegisteredBenchmarks();

    std::map<std::string, ScenarioResults> results;
    for (const auto &[name, result] : collector.results) {
        // For example, "sqlite/member-pin" goes to results["sqlite"]["member-pin"].
        const std::size_t slash = name.find('/');
        results[name.substr(0, slash)][name.substr(slash + 1)] = result;
    }
    return results;
}

} // namespace decisionbench
