/*
 * Names each fault for the runner, tells which faults are a single malformed input, and spreads
 * the day's faults over its numbered identifications. FaultPlan::make draws one moment per fault
 * from the caller's seeded generator, so one seed gives one plan. at() then hands back the faults
 * whose drawn number equals an identification's, more than one when draws coincide. The kill is
 * drawn from the early part of the day; the rest are drawn after the baseline. Faults that need
 * the gym on a server join the list only when onServer is set.
 */
#include "Faults.h"

#include "Random.h"

#include <algorithm>

namespace scenarios {

QString faultName(Fault fault)
{
    // Every enumerator has its own case and there is no default, so a compiler that warns on
    // unhandled enumerators flags a new Fault until it is named here.
    switch (fault) {
    case Fault::TurnstileDrop:
        return QStringLiteral("turnstile drop");
    case Fault::DatabaseLock:
        return QStringLiteral("database lock");
    case Fault::DatabaseStall:
        return QStringLiteral("database server stall");
    case Fault::DatabaseRestart:
        return QStringLiteral("database server restart");
    case Fault::Kill:
        return QStringLiteral("kill");
    case Fault::MalformedHenry:
        return QStringLiteral("malformed henry frame");
    case Fault::MalformedKeypad:
        return QStringLiteral("malformed keypad bytes");
    case Fault::MalformedCard:
        return QStringLiteral("malformed card reader bytes");
    case Fault::MalformedFace:
        return QStringLiteral("malformed face mailbox value");
    case Fault::MalformedCardMailbox:
        return QStringLiteral("malformed card mailbox value");
    case Fault::MalformedTerminal:
        return QStringLiteral("malformed terminal request");
    case Fault::TerminalRestart:
        return QStringLiteral("terminal restart");
    case Fault::PartnerSlow:
        return QStringLiteral("slow partner");
    case Fault::PartnerSilent:
        return QStringLiteral("silent partner");
    case Fault::PartnerDown:
        return QStringLiteral("partner down");
    case Fault::CheckinStoreAway:
        return QStringLiteral("check-in store away");
    case Fault::DataCentreAway:
        return QStringLiteral("data centre away");
    case Fault::FirstVisitsAtOnce:
        return QStringLiteral("first visits at both entrances at once");
    case Fault::TurnstilePortAway:
        return QStringLiteral("turnstile's port away");
    case Fault::CommitAnswerLost:
        return QStringLiteral("commit answer lost, then a restart");
    case Fault::NetworkLinkCut:
        return QStringLiteral("network turnstile's link cut");
    case Fault::NetworkFrozen:
        return QStringLiteral("network turnstile frozen past the release bound");
    case Fault::PassportCommitCut:
        return QStringLiteral("passport's commit cut, the old server session kept");
    case Fault::KilledWhileCommitHeld:
        return QStringLiteral("killed while a commit's answer is held");
    case Fault::DiskFull:
        return QStringLiteral("station folder's disk full");
    case Fault::JournalOnFullDisk:
        return QStringLiteral("history journal on a full disk while the database is held, space back with "
                              "nobody after it, then a close");
    case Fault::PartnerPassLocked:
        return QStringLiteral("partner's pass under a locked table");
    case Fault::ManualReleaseWhileWaiting:
        return QStringLiteral("manual release while a release waits for a frozen terminal");
    case Fault::LinkLosingAnswers:
        return QStringLiteral("link to the server losing statements and answers at random");
    case Fault::PartnerAtBothEntrances:
        return QStringLiteral("one partner member at both entrances at once");
    case Fault::NameReadLost:
        return QStringLiteral("link to the server lost, then the reconnect's read of the server's name");
    case Fault::CompanionAsksAgain:
        return QStringLiteral("companion's release asked again right after its first release");
    case Fault::KilledAfterCompanionRelease:
        return QStringLiteral("killed right after the companion's release reached the turnstile");
    case Fault::RequestsDuringHeldRelease:
        return QStringLiteral("requests of every source while a release is held, in their order");
    }
    // Reached only by a value cast into Fault that matches no enumerator.
    return {};
}

bool isMalformedInput(Fault fault)
{
    // Like faultName, this lists every enumerator instead of using a default, so a new Fault must
    // be put on one side or the other.
    switch (fault) {
    case Fault::MalformedHenry:
    case Fault::MalformedKeypad:
    case Fault::MalformedCard:
    case Fault::MalformedFace:
    case Fault::MalformedCardMailbox:
    case Fault::MalformedTerminal:
        // The six single bad inputs: each is one message that the station should answer with
        // nothing.
        return true;
    case Fault::TurnstileDrop:
    case Fault::DatabaseLock:
    case Fault::DatabaseStall:
    case Fault::DatabaseRestart:
    case Fault::Kill:
    case Fault::TerminalRestart:
    case Fault::PartnerSlow:
    case Fault::PartnerSilent:
    case Fault::PartnerDown:
    case Fault::CheckinStoreAway:
    case Fault::DataCentreAway:
    case Fault::FirstVisitsAtOnce:
    case Fault::TurnstilePortAway:
    case Fault::CommitAnswerLost:
    case Fault::NetworkLinkCut:
    case Fault::NetworkFrozen:
    case Fault::PassportCommitCut:
    case Fault::KilledWhileCommitHeld:
    case Fault::DiskFull:
    case Fault::JournalOnFullDisk:
    case Fault::PartnerPassLocked:
    case Fault::ManualReleaseWhileWaiting:
    case Fault::LinkLosingAnswers:
    case Fault::PartnerAtBothEntrances:
    case Fault::NameReadLost:
    case Fault::CompanionAsksAgain:
    case Fault::KilledAfterCompanionRelease:
    case Fault::RequestsDuringHeldRelease:
        // Every other fault falls through to false.
        break;
    }
    return false;
}

FaultPlan FaultPlan::make(int identifications, int baselineAt, bool onServer, std::mt19937 &random)
{
    FaultPlan plan;
    // The kill's moment is drawn first, from 2 up to baselineAt - 2. The std::max keeps the upper
    // end from dropping below the lower: with baselineAt 3 the range is 2 to 2.
    plan.moments.append({between(random, 2, std::max(2, baselineAt - 2)), Fault::Kill});
    // The faults that any gym can take, whether it is a file or on a server.
    QList<Fault> faults{Fault::TurnstileDrop,        Fault::DatabaseLock,      Fault::MalformedHenry,
                        Fault::MalformedKeypad,      Fault::MalformedCard,     Fault::MalformedFace,
                        Fault::MalformedCardMailbox, Fault::MalformedTerminal, Fault::TerminalRestart,
                        Fault::PartnerSlow,          Fault::PartnerSilent,     Fault::PartnerDown,
                        Fault::CheckinStoreAway,     Fault::DataCentreAway,    Fault::TurnstilePortAway,
                        Fault::NetworkLinkCut,       Fault::NetworkFrozen,     Fault::ManualReleaseWhileWaiting,
                        Fault::DiskFull,             Fault::JournalOnFullDisk,  Fault::CompanionAsksAgain,
                        Fault::KilledAfterCompanionRelease, Fault::RequestsDuringHeldRelease};
    if (onServer) {
        // Gympass's slow validation comes to both entrances at once there.
        faults.removeOne(Fault::PartnerSlow);
        // Server-only faults: lock waits, stalls, lost answers and sessions that exist only with a
        // database server.
        faults << Fault::DatabaseStall << Fault::FirstVisitsAtOnce << Fault::DatabaseRestart << Fault::CommitAnswerLost
               << Fault::PassportCommitCut << Fault::KilledWhileCommitHeld << Fault::PartnerPassLocked
               << Fault::LinkLosingAnswers << Fault::PartnerAtBothEntrances << Fault::NameReadLost;
    }
    // Each fault is drawn once, in this list's order. The order of the draws fixes which number
    // each fault gets from a seed, so reordering the list or adding to it changes every plan of
    // that seed.
    for (const Fault fault : std::as_const(faults)) {
        // The partner's pass is kept from FreePassUso for over a minute after the visit to both
        // entrances, while the day goes on: early enough for the hold to end within the day.
        const int last = fault == Fault::PartnerAtBothEntrances ? identifications / 2 : identifications - 5;
        // std::max keeps the range from being empty on a short day: with 10 identifications and a
        // baseline at 8, last is 5, so the range becomes 9 to 9.
        plan.moments.append({between(random, baselineAt + 1, std::max(baselineAt + 1, last)), fault});
    }
    return plan;
}

QList<Fault> FaultPlan::at(int identification) const
{
    QList<Fault> faults;
    for (const At &moment : moments) {
        if (moment.identification == identification)
            faults.append(moment.fault);
    }
    return faults;
}

} // namespace scenarios
