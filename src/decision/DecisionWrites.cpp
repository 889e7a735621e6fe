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

void DecisionWrites::wroteInLastStep(core::TakeBackStep takeBack)
{
    m_lastStep.push_back(std::move(takeBack));
}

bool DecisionWrites::commit(const std::function<bool()> &last)
{
    m_lastStep.clear();
    // What takes the writes back is on disk before the commit leaves, where its answer can be lost.
    core::TakeBackAhead ahead(pending());
    // A transaction run again whole runs its last step again.
    const std::function<bool()> lastStep = last ? std::function<bool()>([&] {
        m_lastStep.clear();
        if (!last())
            return false;
        ahead.update(pending());
        return true;
    })
                                                : std::function<bool()>();
    try {
        if (!core::executeTogether(m_writes, lastStep))
            return false;
    } catch (const core::DatabaseError &error) {
        if (error.connectionLost()) {
            ahead.update(pending());
            ahead.answerLost();
        }
        throw;
    }
    std::vector<core::TakeBackStep> &committed = m_committed.steps;
    committed.insert(committed.end(), m_takeBack.cbegin(), m_takeBack.cend());
    committed.insert(committed.end(), m_lastStep.cbegin(), m_lastStep.cend());
    if (!m_untouched.sql.isEmpty())
        m_committed.untouched = m_untouched;
    drop();
    return true;
}

core::TakeBack DecisionWrites::pending() const
{
    core::TakeBack takeBack{m_takeBack, m_untouched};
    takeBack.steps.insert(takeBack.steps.end(), m_lastStep.cbegin(), m_lastStep.cend());
    return takeBack;
}

void DecisionWrites::drop()
{
    m_writes.clear();
    m_takeBack.clear();
    m_lastStep.clear();
    m_untouched = {};
}

void DecisionWrites::takeBackCommitted()
{
    core::TakeBack takeBack = std::exchange(m_committed, {});
    if (takeBack.empty())
        return;
    takeBack.committed = true;
    core::UnsettledWrites::runNow(std::move(takeBack), QStringLiteral("LiberaAcesso"));
}

} // namespace decision
