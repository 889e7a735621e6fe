/*
 * Collects the statements a decision holds back until its outcome, each paired with the step that
 * undoes it, and sends them in one commit. A claim also stores the statement that applies when
 * nothing was touched, and lockRow puts row locks ahead of the writes. After a successful commit
 * the undo steps move to the committed set and the pending lists are cleared. takeBackCommitted
 * can then undo everything committed so far when the turnstile did not open.
 */
#include "decision/DecisionWrites.h"

#include "core/database/UnsettledWrites.h"

#include <algorithm>
#include <utility>

namespace decision {

void DecisionWrites::add(const QString &sql, const QVariantList &values, core::TakeBackStep takeBack)
{
    m_writes.push_back({sql, values});
    m_takeBack.push_back(std::move(takeBack));
}

void DecisionWrites::claim(const QString &sql, const QVariantList &values, core::Statement takeBack,
                           core::Statement untouched, const QString &what)
{
    m_writes.push_back({sql, values, true});
    m_takeBack.push_back({std::move(takeBack), core::TakeBackStep::Evidence::Claim, what});
    m_untouched = std::move(untouched);
}

void DecisionWrites::lockRow(const QString &sql, const QVariantList &values)
{
    const core::Statement lock = core::Statement::rowLock(sql, values);
    // After the locks taken before, ahead of every write.
    m_writes.insert(std::find_if(m_writes.begin(), m_writes.end(), [](const core::Statement &s) { return !s.locksRows; }),
                    lock);
    m_takeBack.push_back({lock, core::TakeBackStep::Evidence::RowLock, {}});
}

bool DecisionWrites::commit(const std::vector<core::Statement> &also, const std::vector<core::TakeBackStep> &alsoTakeBack)
{
    // The commit works on copies, so a refused or failed commit leaves the pending writes in
    // place.
    std::vector<core::Statement> writes = m_writes;
    writes.insert(writes.end(), also.cbegin(), also.cend());
    core::TakeBack written{m_takeBack, m_untouched};
    written.steps.insert(written.steps.end(), alsoTakeBack.cbegin(), alsoTakeBack.cend());
    // What takes the writes back is on disk before the commit leaves, where its answer can be lost.
    core::TakeBackAhead ahead(written);
    try {
        if (!core::executeTogether(writes))
            return false;
    } catch (const core::DatabaseError &error) {
        if (error.connectionLost())
            ahead.answerLost();
        throw;
    }
    std::vector<core::TakeBackStep> &committed = m_committed.steps;
    committed.insert(committed.end(), written.steps.cbegin(), written.steps.cend());
    // A later commit without a claim keeps the earlier claim's untouched statement.
    if (!m_untouched.sql.isEmpty())
        m_committed.untouched = m_untouched;
    drop();
    return true;
}

void DecisionWrites::drop()
{
    m_writes.clear();
    m_takeBack.clear();
    m_untouched = {};
}

void DecisionWrites::takeBackCommitted()
{
    core::TakeBack takeBack = std::exchange(m_committed, {});
    // With nothing committed there is nothing to undo. The exchange also empties the committed
    // set, so a second call does nothing.
    if (takeBack.empty())
        return;
    takeBack.committed = true;
    core::UnsettledWrites::runNow(std::move(takeBack), QStringLiteral("LiberaAcesso"));
}

} // namespace decision
