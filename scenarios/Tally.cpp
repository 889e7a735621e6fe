/*
 * Turns a day's identification records into running totals and problem texts. add() traces each
 * record, adds its people, releases and turnstile commands to the totals, then checks that
 * outcomes, releases at the turnstile and history rows agree, appending a problem for each
 * mismatch; it returns true only when the record added none. description() is the one-line form of
 * a record used in traces and problems, and summary() prints every total on one line.
 */
#include "Tally.h"

#include "Trace.h"

#include <algorithm>

namespace scenarios {

QString IdentificationRecord::nameOf(Source source)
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
    case Source::ManualRelease:
        return QStringLiteral("manual release");
    case Source::RemoteRelease:
        return QStringLiteral("remote release");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QString IdentificationRecord::description() const
{
    // With a follower it reads, for example, "1234, then keypad 5678".
    const QString who = follower.isEmpty() ? value
                                           : QStringLiteral("%1, then %2 %3").arg(value, nameOf(followerSource), follower);
    // QString::arg fills the lowest remaining placeholder, so %9 (the line's commands) takes the
    // last argument though it stands early in the text; a kill is noted in preference to an absent
    // server.
    return QStringLiteral("%1 %2 %3: release %4 line %9 deny %5, rows %6 release %7%8")
        .arg(startedMs)
        .arg(sourceName(), who)
        .arg(releaseFrames)
        .arg(denyFrames)
        .arg(releaseRows + otherRows)
        .arg(releaseRows)
        .arg(cutByKill    ? QStringLiteral(" (cut by kill)")
             : serverAway ? QStringLiteral(" (server away)")
                          : QString())
        .arg(turnstileCommands);
}

bool Tally::add(const IdentificationRecord &record)
{
    trace(record.description());
    const qsizetype problemsBefore = problems.size();
    identifications += record.people();
    pairs += record.follower.isEmpty() ? 0 : 1;
    // A day-passport use counts as one decided release alongside the releasing rows.
    releasesDecided += record.releaseRows + (record.dayPassport ? 1 : 0) + record.unrecordedReleases();
    releasesDelivered += record.releaseFrames;
    turnstileCommands += record.turnstileCommands;
    // Every release of the first station reaches the controller and the serial line alike.
    if (record.source != IdentificationRecord::Source::Inner && record.turnstileCommands != record.releaseFrames) {
        // With the turnstile away, two releases and one command add one to releasesWithoutLine
        // instead of a problem; a record cut by a kill is never a problem here.
        if (record.turnstileAway && record.turnstileCommands < record.releaseFrames)
            releasesWithoutLine += record.releaseFrames - record.turnstileCommands;
        else if (!record.cutByKill)
            problems << QStringLiteral("%1: %2 releases at the controller, %3 commands on the turnstile's line")
                            .arg(record.description())
                            .arg(record.releaseFrames)
                            .arg(record.turnstileCommands);
    }
    // A killed record skips the outcome and history checks below; only releasing rows past the
    // first count as doubled, so three rows add two.
    if (record.cutByKill) {
        ++cutByKill;
        // Cut before or after its answer: at most one outcome, at most one row.
        if (record.outcomes() <= 1)
            ++outcomes;
        historyDoubled += std::max(0, record.releaseRows - 1);
        return problems.size() == problemsBefore;
    }
    // A record of two people with one outcome and the server away counts once as unanswered,
    // however many outcomes are missing.
    if (record.outcomes() == record.people())
        outcomes += record.people();
    else if (record.serverAway && record.outcomes() < record.people())
        ++unanswered; // its look-up or decision ended in its error path: no row and no answer
    else
        problems << QStringLiteral("%1: %2 outcomes for %3 people").arg(record.description()).arg(record.outcomes()).arg(record.people());
    // The terminal's outcome is its answer; the release it decides reaches the controller too.
    if (record.source == IdentificationRecord::Source::Terminal && record.releaseFrames > 1)
        problems << QStringLiteral("%1 released %2 times").arg(record.value).arg(record.releaseFrames);
    const int recorded = record.releaseRows + record.unrecordedReleases() + (record.dayPassport ? 1 : 0);
    // One release with no row, no passport and nothing unrecorded gives recorded 0 and one lost
    // row.
    if (record.releaseFrames > recorded) {
        historyLost += record.releaseFrames - recorded;
        problems << QStringLiteral("release of %1 has no history row").arg(record.description());
    }
    // Two recorded with no release add two to recordedUnreleased but only one to historyDoubled,
    // since the first is measured against at least one release.
    if (recorded > record.releaseFrames) {
        // Recorded (a releasing row, a passport use) for a release that reached no turnstile.
        historyDoubled += std::max(0, recorded - std::max(record.releaseFrames, 1));
        recordedUnreleased += recorded - record.releaseFrames;
        problems << QStringLiteral("%1: %2 releases recorded, %3 reached the turnstile")
                        .arg(record.description())
                        .arg(recorded)
                        .arg(record.releaseFrames);
    }
    return problems.size() == problemsBefore;
}

QString Tally::summary() const
{
    // The arguments fill %1 to %25 in order, so %24 (open transactions) and %25 (Toletus in time)
    // stand out of textual order; memory growth shows one decimal.
    return QStringLiteral("scenarios: identifications %1, outcomes %2, unanswered in the database fault %3, "
                          "releases decided %4 delivered %5 late %6, history lost %7 doubled %8, cut by kill %9, "
                          "longest stall %10 ms, memory growth %11 %, faults %12 survived %13; "
                          "pulse pairs %14, turnstile commands %15 (released while its port was gone %16), "
                          "recorded without a release %17, %18; network turnstiles: releases decided %19 received in time %20 "
                          "(Toletus %25) late %21, rows %22, %23; transactions left open %24")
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
        .arg(faultsSurvived)
        .arg(pairs)
        .arg(turnstileCommands)
        .arg(releasesWithoutLine)
        .arg(recordedUnreleased)
        .arg(ledger)
        .arg(networkDecided)
        .arg(networkInTime)
        .arg(networkLate)
        .arg(networkRows)
        .arg(networkLedger)
        .arg(locksLeft)
        .arg(networkToletusInTime);
}

} // namespace scenarios
