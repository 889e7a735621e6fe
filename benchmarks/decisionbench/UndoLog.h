#pragma once

#include <QStringList>

namespace decisionbench {

// Puts the shared database back as it was, change by change: while it lives, temporary
// triggers of this connection log the inverse of every row inserted, updated or deleted in
// the main database, and undo() runs those inverses, newest first. The decision's own
// transactions work as usual inside it; the database file holds no trace of it.
class UndoLog
{
public:
    UndoLog(); // throws core::DatabaseError
    ~UndoLog();
    UndoLog(const UndoLog &) = delete;
    UndoLog &operator=(const UndoLog &) = delete;

    void undo();

private:
    QStringList m_triggers;
};

} // namespace decisionbench
