/*
 * Turns the benchmark results into a printed report and a one-line summary. Results on the full
 * history and on a tenth of it are matched by scenario name. Each scenario is judged against the
 * median and p99 targets, while the history target is judged once, on the worst median of each
 * set. The outcome mismatches join the one-off checks with the timed decisions that came out the
 * other way.
 */
#include "decisionbench/ResultTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace decisionbench {

ResultTable::ResultTable(const Targets &targets, qint64 historyRows, ScenarioResults fullHistory,
                         ScenarioResults tenthHistory, QStringList mismatches, std::optional<StartupMeasure> startup,
                         QString startupFailure)
    : m_targets(targets)
    , m_historyRows(historyRows)
    , m_full(std::move(fullHistory))
    , m_tenth(std::move(tenthHistory))
    , m_mismatches(std::move(mismatches))
    , m_startup(startup)
    , m_startupFailure(std::move(startupFailure))
{
}

double ResultTable::historyChange(const std::string &scenario) const
{
    // A scenario missing from the tenth-history run, or with a zero median there, reports 0 rather
    // than dividing by zero.
    const auto tenth = m_tenth.find(scenario);
    if (tenth == m_tenth.end() || tenth->second.medianMs <= 0)
        return 0;
    // For example, 0.44 ms on the full history against 0.40 ms on a tenth gives (1.1 − 1)·100 =
    // +10 %.
    return (m_full.at(scenario).medianMs / tenth->second.medianMs - 1) * 100;
}

double ResultTable::worstMedian(const ScenarioResults &results)
{
    // Starting at 0 makes an empty set give 0, which worstMedianHistoryChange then reports as no
    // change.
    double worst = 0;
    for (const auto &[scenario, result] : results)
        worst = std::max(worst, result.medianMs);
    return worst;
}

double ResultTable::worstMedianHistoryChange() const
{
    const double tenth = worstMedian(m_tenth);
    // The two worst medians may come from different scenarios.
    return tenth > 0 ? (worstMedian(m_full) / tenth - 1) * 100 : 0;
}

bool ResultTable::scenarioMeetsTargets(const std::string &scenario) const
{
    const ScenarioResult &result = m_full.at(scenario);
    // Both limits are inclusive; the history change plays no part in this check.
    return result.medianMs <= m_targets.medianMs && result.p99Ms <= m_targets.p99Ms;
}

QStringList ResultTable::outcomeMismatches() const
{
    QStringList mismatches = m_mismatches;
    // Each timed mismatch is labelled with the history size it was measured on, so one scenario
    // can appear twice.
    for (const auto &[label, results] : {std::pair{"full-history", &m_full}, std::pair{"tenth-history", &m_tenth}}) {
        for (const auto &[scenario, result] : *results) {
            // Only scenarios with at least one unexpected timed outcome are listed, with their
            // count.
            if (result.unexpectedOutcomes > 0)
                mismatches.append(QStringLiteral("%1/%2: %3 timed decisions came to the other outcome")
                                      .arg(QLatin1String(label), QString::fromStdString(scenario))
                                      .arg(result.unexpectedOutcomes));
        }
    }
    return mismatches;
}

void ResultTable::print() const
{
    std::printf("%s, %lld history rows; targets: median <= %.2f ms, p99 <= %.1f ms, history x10 moves the worst "
                "median by <= %.0f %%, start-up < %.1f s, peak < %.0f MB\n\n",
                m_targets.engine, static_cast<long long>(m_historyRows), m_targets.medianMs, m_targets.p99Ms,
                m_targets.historyChangePercent, m_targets.startupSeconds, m_targets.peakMegabytes);
    std::printf("%-32s %10s %10s %11s %14s %9s  %s\n", "scenario", "median ms", "p99 ms", "statements", "1/10 hist. ms",
                "hist. x10", "targets");
    for (const auto &[scenario, result] : m_full) {
        const auto tenth = m_tenth.find(scenario);
        // A scenario absent from the tenth-history run shows 0.000 there and a 0 % change.
        std::printf("%-32s %10.3f %10.3f %11.0f %14.3f %+8.0f%%  %s\n", scenario.c_str(), result.medianMs, result.p99Ms,
                    result.statements, tenth == m_tenth.end() ? 0.0 : tenth->second.medianMs, historyChange(scenario),
                    scenarioMeetsTargets(scenario) ? "ok" : "MISSED");
    }
    const double change = worstMedianHistoryChange();
    std::printf("\nworst median %.3f ms, on a tenth of the history %.3f ms: history x10 moves it by %+.0f %% "
                "(at most %.0f %%: %s)\n",
                worstMedian(m_full), worstMedian(m_tenth), change, m_targets.historyChangePercent,
                std::abs(change) <= m_targets.historyChangePercent ? "ok" : "MISSED");
    const QStringList mismatches = outcomeMismatches();
    std::printf("outcome mismatches: %s\n",
                mismatches.isEmpty() ? "none" : qPrintable(QString::number(mismatches.size())));
    for (const QString &mismatch : mismatches)
        std::printf("  %s\n", qPrintable(mismatch));
    // Without a start-up measurement, the failure text is printed instead.
    if (m_startup)
        std::printf("start-up to ready %.2f s (under %.1f s: %s), peak memory %.0f MB (under %.0f MB: %s)\n",
                    m_startup->seconds, m_targets.startupSeconds,
                    m_startup->seconds < m_targets.startupSeconds ? "ok" : "MISSED", m_startup->peakMegabytes,
                    m_targets.peakMegabytes, m_startup->peakMegabytes < m_targets.peakMegabytes ? "ok" : "MISSED");
    else
        std::printf("start-up failed: %s\n", qPrintable(m_startupFailure));
    std::printf("\n%s\n", qPrintable(summary()));
}

QString ResultTable::summary() const
{
    // The worst p99 comes from the full-history results only.
    double worstP99 = 0;
    for (const auto &[scenario, result] : m_full)
        worstP99 = std::max(worstP99, result.p99Ms);
    // Peak memory is rounded to whole megabytes, and the history change to a whole percent without
    // its sign.
    const QString startup = m_startup ? QStringLiteral("start-up %1 s, peak %2 MB")
                                            .arg(m_startup->seconds, 0, 'f', 2)
                                            .arg(std::lround(m_startup->peakMegabytes))
                                      : QStringLiteral("start-up failed");
    return QStringLiteral(
               "worst median %1 ms, worst p99 %2 ms at %3 history rows, history x10 changes median by %4 %, %5")
        .arg(worstMedian(m_full), 0, 'f', 2)
        .arg(worstP99, 0, 'f', 2)
        .arg(m_historyRows)
        .arg(std::lround(std::abs(worstMedianHistoryChange())))
        .arg(startup);
}

} // namespace decisionbench
