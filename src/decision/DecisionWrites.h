#pragma once

#include "core/Database.h"

#include <functional>
#include <vector>

namespace decision {

// The writes a decision makes before its outcome: the last-access stamp, the day's points and
// the counters. They are kept here and written together, in one transaction, when the outcome
// is reached (the turnstile released or the refusal given); a decision that ends in its error
// handler drops them, so a later attempt finds nothing of the failed one. Each write comes with
// the one that takes it back: when the commit's answer never came (the connection was lost),
// those go to core::UnsettledWrites, led by the take-back of the claim, and the database is
// put back as it was should the writes have gone in.
class DecisionWrites
{
public:
    void add(const QString &sql, const QVariantList &values, core::Statement takeBack);
    // A conditional write that must change a row when the writes go in (core::Statement::claim);
    // its take-back is a claim too, that changes a row only where this one wrote.
    void claim(const QString &sql, const QVariantList &values, core::Statement takeBack);
    // Locks a row the claims are about before anything is written (core::Statement::rowLock),
    // after the rows locked before.
    void lockRow(const QString &sql, const QVariantList &values);

    // Writes what is kept, then runs `last` in the same transaction. When `last` answers false
    // or a statement fails (core::DatabaseError), everything is rolled back and stays kept: a
    // lost claim (core::ClaimTaken) is lost again at every later commit until the writes are dropped.
    bool commit(const std::function<bool()> &last = {});
    // The kept writes end unwritten.
    void drop();
    // Takes back what the commits so far wrote (an outcome that did not happen: the turnstile
    // was not released), as long as a claim among them still finds what it left; a database
    // that cannot answer now gets the take-back once it can (core::UnsettledWrites).
    void takeBackCommitted();

private:
    std::vector<core::Statement> m_writes;
    std::vector<core::Statement> m_takeBack;  // of the writes kept
    std::vector<core::Statement> m_committed; // the take-back of those committed
};

} // namespace decision
