#include "Tally.h"

#include "Trace.h"

#include <algorithm>

namespace scenarios {

QString IdentificationRecord::sourceName() const
{
    switch (source) {
    case Source::Henry:
        return QStringLiteral("henry");
    case Source::Keypad:
        return QStringLiteral("keypad");
    case Source::CardReader:
        return QStringLiteral("card reader");
    case Source::FaceMailbox:
        return QStringLiteral("face mailbox");
    case Source::CardMailbox:
        return QStringLiteral("card mailbox");
    case Source::Terminal:
        return QStringLiteral("control id terminal");
    case Source::Typed:
        return QStringLiteral("typed at the window");
    case Source::Inner:
        return QStringLiteral("topdata inner");
    }
    return {};
}

QString IdentificationRecord::description() const
{
    return QStringLiteral("%1 %2 %3: release %4 deny %5, rows %6 release %7%8")
        .arg(startedMs)
        .arg(sourceName(), value)
        .arg(releaseFrames)
        .arg(denyFrames)
        .arg(releaseRows + otherRows)
        .arg(releaseRows)
        .arg(cutByKill    ? QStringLiteral(" (cut by kill)")
             : serverAway ? QStringLiteral(" (server away)")
                          : QString());
}

void Tally::add(const IdentificationRecord &record)
{
    trace(record.description());
    ++identifications;
    releasesDecided += record.releaseRows + (record.dayPassport ? 1 : 0);
    releasesDelivered += record.releaseFrames;
    if (record.cutByKill) {
        ++cutByKill;
        // Cut before or after its answer: at most one outcome, at most one row.
        if (record.outcomes() <= 1)
            ++outcomes;
        historyDoubled += std::max(0, record.releaseRows - 1);
        return;
    }
    if (record.outcomes() == 1)
        ++outcomes;
    else if (record.serverAway && record.outcomes() == 0)
        ++unanswered; // its look-up or decision ended in its error path: no row and no answer
    else
        problems << QStringLiteral("identification %1 at the %2 got %3 outcomes")
                        .arg(record.value, record.sourceName())
                        .arg(record.outcomes());
    // The terminal's outcome is its answer; the release it decides reaches the controller too.
    if (record.source == IdentificationRecord::Source::Terminal && record.releaseFrames > 1)
        problems << QStringLiteral("%1 released %2 times").arg(record.value).arg(record.releaseFrames);
    if (record.releaseFrames > 0 && record.releaseRows == 0 && !record.dayPassport) {
        ++historyLost;
        problems << QStringLiteral("release of %1 has no history row").arg(record.value);
    }
    if (record.releaseRows > 1) {
        historyDoubled += record.releaseRows - 1;
        problems << QStringLiteral("release of %1 has %2 history rows").arg(record.value).arg(record.releaseRows);
    }
}

QString Tally::summary() const
{
    return QStringLiteral("scenarios: identifications %1, outcomes %2, unanswered in the database fault %3, "
                          "releases decided %4 delivered %5 late %6, history lost %7 doubled %8, cut by kill %9, "
                          "longest stall %10 ms, memory growth %11 %, faults %12 survived %13")
        .arg(identifications)
        .arg(outcomes)
        .arg(unanswered)
        .arg(releasesDecided)
        .arg(releasesDelivered)
        .arg(late)
        .arg(historyLost)
        .arg(historyDoubled)
        .arg(cutByKill)
        .arg(longestStallMs)
        .arg(memoryGrowthPercent, 0, 'f', 1)
        .arg(faults)
        .arg(faultsSurvived);
}

} // namespace scenarios
