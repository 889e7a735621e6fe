#pragma once

#include "checkin/PartnerPass.h"

#include <QList>
#include <QString>

namespace checkin {

// The FreePassUso rows of partner check-ins validated here that the database has not taken
// yet, kept as the history's rows are: each written to an append-only file of the station's
// own beside the history journal ("passes-pendentes-" ... ".jsonl", named as that journal is)
// before the database is asked, so that a locked table, a lost link or a kill loses no
// validated visit and the partner is never asked again for it. A row whose write may have been
// committed without its answer (a lost link) is written later only where the table holds no
// row with all of its values: written once. The file goes once nothing in it waits.
class PartnerPassJournal
{
public:
    // How long a write waits for another connection's locks: the member waits meanwhile.
    static constexpr int LockWaitMs = 100;

    // Keeps the pass on disk; writeDue() writes it. Asks nothing of the database.
    static void keep(const PartnerPass &pass);
    // Writes the passes of the open database's journal that wait; false when some still wait
    // (logged once while the database refuses them).
    static bool writeDue();
    // Appends to every journal's file the passes it refused before (a full disk), once it takes
    // them; asks nothing of the database.
    static void appendRefused();
    // The station's close: the refused passes tried once more, and the error log says what waits
    // in a file for the next start and what stays only in memory.
    static void finish();
    // The member's passes of today still waiting, oldest first.
    static QList<PartnerPass> waitingOfToday(qint64 codaluno);
    // The journal file of the open database.
    static QString filePath();
    // Forgets the journals read (tests; the station reads them again when it next asks).
    static void close();
};

} // namespace checkin
