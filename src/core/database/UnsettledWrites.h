#pragma once

#include "core/database/TakeBack.h"

#include <QString>

namespace core {

// Take-backs that could not run when they were due: writes whose commit went to the server but
// whose answer never came (they may be in the database or not), and take-backs of committed
// writes the database refused for the moment. Each runs on its own evidence (TakeBack), so it
// changes something only where the writes it takes back went in.
// They are kept in a file of the station's own beside the history journal, in the data folder
// of the database they belong to (named as the journal is, "desfazer-pendente-" ... ".json", replaced whole
// at each change, made durable as the journal is), so a restart of the station finds them; they run as soon as
// the shared connection is open again, at start-up and before the next work that asks for them:
// work that ended in an error leaves nothing in the database, whatever became of its answer.
// A take-back that can never run is logged, never dropped in silence; an unreadable file is
// reported and kept aside.
class UnsettledWrites
{
public:
    static constexpr int MaxRefusals = 3;

    // Keeps a take-back of the open database and writes its file.
    static void keep(TakeBack takeBack);
    // Runs the take-backs of the open database, in order; one the database cannot run now (lost
    // again, a lock) stays for the next time; one it refused MaxRefusals times is logged and goes.
    static void settle();
    static bool empty();
    // The station ends: what is kept is in the files, read again when the database is opened.
    static void close();
    // The file of the open database.
    static QString filePath();
};

} // namespace core
