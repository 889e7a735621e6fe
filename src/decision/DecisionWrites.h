#pragma once

#include "core/database/TakeBack.h"

#include <functional>
#include <vector>

namespace decision {

// The writes a decision makes before its outcome: the last-access stamp, the day's points and
// the counters. They are kept here and written together, in one transaction, when the outcome
// is reached (the turnstile released or the refusal given); a decision that ends in its error
// handler drops them, so a later attempt finds nothing of the failed one. Each write comes with
// the step that takes it back and the evidence that step goes by (core::TakeBack): kept on disk
// while the commit is on its way (core::TakeBackAhead), it stays with core::UnsettledWrites when
// the commit's answer never came (the connection was lost, or the station was killed), and the
// database is put back as it was should the writes have gone in.
class DecisionWrites
{
public:
    void add(const QString &sql, const QVariantList &values, core::TakeBackStep takeBack);
    // A conditional write that must change a row when the writes go in (core::Statement::claim);
    // its take-back changes a row only where this one's write still stands, and untouched finds
    // a row while it never went in.
    void claim(const QString &sql, const QVariantList &values, core::Statement takeBack, core::Statement untouched,
               const QString &what);
    // Locks a row the claims are about before anything is written (core::Statement::rowLock),
    // after the rows locked before.
    void lockRow(const QString &sql, const QVariantList &values);
    // Writes what is kept, then `also` with it, in one transaction (core::executeTogether); the
    // take-back of `also` joins the kept writes'. When a required write of `also` changes no row
    // or a statement fails (core::DatabaseError), everything is rolled back, answers false or
    // throws, and what is kept stays kept: a lost claim (core::ClaimTaken) is lost again at every
    // later commit until the writes are dropped.
    bool commit(const std::vector<core::Statement> &also = {}, const std::vector<core::TakeBackStep> &alsoTakeBack = {});
    // The kept writes end unwritten.
    void drop();
    // Takes back what the commits so far wrote, what went with them included (an outcome that did
    // not happen: the turnstile was not released), each write on its own evidence; a database
    // that cannot run the take-back now gets it once it can (core::UnsettledWrites).
    void takeBackCommitted();

private:
    std::vector<core::Statement> m_writes;
    std::vector<core::TakeBackStep> m_takeBack; // of the writes kept
    core::Statement m_untouched;                // of the claim kept
    core::TakeBack m_committed;                 // of the writes committed
};

} // namespace decision
