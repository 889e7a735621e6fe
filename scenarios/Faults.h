#pragma once

#include <QList>
#include <QString>
#include <random>

namespace scenarios {

enum class Fault {
    TurnstileDrop,         // the Henry controller drops its connection while a release is under way
    DatabaseLock,          // the management program holds the write lock, or the database's server stops
    DatabaseStall,         // the database's server stops answering (on a server only)
    DatabaseRestart,       // the database's server restarts while the station is idle (on a server only)
    Kill,                  // SIGKILL of the station, then a new start
    MalformedHenry,        // a Henry frame whose length passes the bound
    MalformedKeypad,       // bytes no keypad sends
    MalformedCard,         // bytes no card reader sends
    MalformedFace,         // a face mailbox value that is no person code
    MalformedCardMailbox,  // a card mailbox value that is no number
    MalformedTerminal,     // a terminal request with a Content-Length that is no number
    TerminalRestart,       // the Control iD terminal's push connection goes and comes back
    PartnerSlow,           // Gympass takes seconds to validate while its member is decided
    PartnerSilent,         // TotalPass never answers while its member is decided
    PartnerDown,           // Gympass closes the connection while its member is decided
    CheckinStoreAway,      // the remote check-in store (MariaDB) goes away for a few seconds
    DataCentreAway,        // the group's data centre (MariaDB) goes away for a few seconds
    FirstVisitsAtOnce,     // two members on their first visit, one at each entrance at the same moment (on a server)
    TurnstilePortAway,     // the turnstile's serial port vanishes (a USB adapter pulled) and comes back
    CommitAnswerLost,      // the server's answer to a decision's commit is lost; the station restarts (on a server)
    NetworkLinkCut,        // the third entrance's controller drops its link while a member comes
    NetworkFrozen,         // the third entrance's controller reads nothing for longer than the release bound
    PassportCommitCut,     // a passport's writes cut at their COMMIT, the old server session left open (on a server)
    KilledWhileCommitHeld, // the station killed while its commit's answer is held (on a server)
    DiskFull,              // the first station's folder full for a while, over a restart, then space back
    JournalOnFullDisk,     // the folder full amid a history journal's record while the database is held, then a kill
    PartnerPassLocked,     // a partner validates while FreePassUso takes no new row (on a server)
    ManualReleaseWhileWaiting, // "LIB" while a release waits for the frozen Control iD terminal
    LinkLosingAnswers,     // the link to the database's server loses statements or answers at random (on a server)
    PartnerAtBothEntrances,    // one partner member's PIN at both entrances at once, the partner slow (on a server)
    NameReadLost,              // the link to the server lost, and the reconnect's read of the server's name (on a server)
    CompanionAsksAgain,        // the companion's "LIBERA" again right after its first release reached the turnstile
    KilledAfterCompanionRelease, // SIGKILL right after the companion's "LIBERA" release reached the turnstile
    RequestsDuringHeldRelease, // the release file, "LIB", a card program's card and PINs while a release is held
};

// The faults that are a single malformed input, answered by nothing.
bool isMalformedInput(Fault fault);

QString faultName(Fault fault);

// Each fault at a seeded moment of the day: the kill early (the memory baseline is taken
// after it), the others after the baseline.
struct FaultPlan
{
    struct At
    {
        int identification;
        Fault fault;
    };

    static FaultPlan make(int identifications, int baselineAt, bool onServer, std::mt19937 &random);
    QList<Fault> at(int identification) const;

    QList<At> moments;
};

} // namespace scenarios
