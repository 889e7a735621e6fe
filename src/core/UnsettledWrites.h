#pragma once

#include "core/Database.h"

#include <vector>

namespace core {

// Writes whose commit went to the server but whose answer never came (the connection was lost on
// the way): they may be in the database or not. Each is kept as the writes that take it back, the
// first of them a claim that finds what only those writes left (a stamp of theirs), so that the
// take-back changes something only when they were committed. The take-backs run as soon as the
// shared connection is open again, and before the next work that asks for them: work that ended
// in an error leaves nothing in the database, whatever became of its answer.
class UnsettledWrites
{
public:
    static void keep(std::vector<Statement> takeBack);
    // Runs the take-backs kept, in order; one the database cannot run now (lost again, a lock)
    // stays for the next time.
    static void settle();
    static bool empty();
};

} // namespace core
