#include "decision/DecisionWrites.h"

#include "core/UnsettledWrites.h"

#include <algorithm>

namespace decision {

void DecisionWrites::add(const QString &sql, const QVariantList &values, core::Statement takeBack)
{
    m_writes.push_back({sql, values});
    m_takeBack.push_back(std::move(takeBack));
}

void DecisionWrites::claim(const QString &sql, const QVariantList &values, core::Statement takeBack)
{
    m_writes.push_back({sql, values, true});
    takeBack.claim = true;
    m_takeBack.push_back(std::move(takeBack));
}

void DecisionWrites::lockRow(const QString &sql, const QVariantList &values)
{
    const core::Statement lock = core::Statement::rowLock(sql, values);
    // After the locks taken before, ahead of every write.
    m_writes.insert(std::find_if(m_writes.begin(), m_writes.end(), [](const core::Statement &s) { return !s.locksRows; }),
                    lock);
    m_takeBack.push_back(lock);
}

bool DecisionWrites::commit(const std::function<bool()> &last)
{
    try {
        if (!core::executeTogether(m_writes, last))
            return false;
    } catch (const core::DatabaseError &error) {
        if (error.connectionLost())
            keepTakeBack();
        throw;
    }
    drop();
    return true;
}

void DecisionWrites::drop()
{
    m_writes.clear();
    m_takeBack.clear();
}

// Only writes with a claim can be found again: without one, nothing tells whether they went in.
// The take-back locks the person's row first, as the writes did, then finds them by the claim.
void DecisionWrites::keepTakeBack()
{
    std::vector<core::Statement> takeBack = m_takeBack;
    const auto rank = [](const core::Statement &s) { return s.locksRows ? 0 : s.claim ? 1 : 2; };
    std::stable_sort(takeBack.begin(), takeBack.end(),
                     [&](const core::Statement &a, const core::Statement &b) { return rank(a) < rank(b); });
    if (std::any_of(takeBack.cbegin(), takeBack.cend(), [](const core::Statement &s) { return s.claim; }))
        core::UnsettledWrites::keep(std::move(takeBack));
}

} // namespace decision
