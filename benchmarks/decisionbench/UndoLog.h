#pragma once

#include <QStringList>

namespace decisionbench {

// Puts the shared database back as it was, change by change: while it lives, triggers log the
// inverse of every row inserted, updated or deleted in the gym's database, and undo() runs
// those inverses, newest first. The decision's own transactions work as usual inside it. On
// SQLite the triggers are temporary ones of this connection, dropped with the log; on a
// server they stay in the run's copy of the gym, switched off, for the next log.
class UndoLog
{
public:
    UndoLog(); // throws core::DatabaseError
    ~UndoLog();
    UndoLog(const UndoLog &) = delete;
    UndoLog &operator=(const UndoLog &) = delete;

    void undo();

private:
    QStringList m_end; // what ends the logging
};

} // namespace decisionbench
