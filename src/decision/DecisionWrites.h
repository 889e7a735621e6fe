#pragma once

#include "core/Database.h"

#include <functional>
#include <vector>

namespace decision {

// The writes a decision makes before its outcome: the last-access stamp, the day's points and
// the counters. They are kept here and written together, in one transaction, when the outcome
// is reached (the turnstile released or the refusal given); a decision that ends in its error
// handler drops them, so a later attempt finds nothing of the failed one.
class DecisionWrites
{
public:
    void add(const QString &sql, const QVariantList &values);
    // A conditional write that must change a row when the writes go in (core::Statement::claim).
    void claim(const QString &sql, const QVariantList &values);

    // Writes what is kept, then runs `last` in the same transaction. When `last` answers false
    // or a statement fails (core::DatabaseError), everything is rolled back and stays kept: a
    // lost claim (core::ClaimTaken) is lost again at every later commit until the writes are dropped.
    bool commit(const std::function<bool()> &last = {});
    // The kept writes end unwritten.
    void drop() { m_writes.clear(); }

private:
    std::vector<core::Statement> m_writes;
};

} // namespace decision
