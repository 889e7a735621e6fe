#include "decision/DecisionWrites.h"

#include "core/ErrorLog.h"
#include "core/UnsettledWrites.h"

#include <algorithm>
#include <utility>

namespace decision {

namespace {

bool hasClaim(const std::vector<core::Statement> &statements)
{
    return std::any_of(statements.cbegin(), statements.cend(), [](const core::Statement &s) { return s.claim; });
}

// The take-back locks the person's row first, as the writes did, then finds them by the claim.
std::vector<core::Statement> inTakeBackOrder(std::vector<core::Statement> takeBack)
{
    const auto rank = [](const core::Statement &s) { return s.locksRows ? 0 : s.claim ? 1 : 2; };
    std::stable_sort(takeBack.begin(), takeBack.end(),
                     [&](const core::Statement &a, const core::Statement &b) { return rank(a) < rank(b); });
    return takeBack;
}

} // namespace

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
        // Only writes with a claim can be found again: without one, nothing tells whether they went in.
        if (error.connectionLost() && hasClaim(m_takeBack))
            core::UnsettledWrites::keep(inTakeBackOrder(m_takeBack));
        throw;
    }
    m_committed.insert(m_committed.end(), m_takeBack.cbegin(), m_takeBack.cend());
    drop();
    return true;
}

void DecisionWrites::drop()
{
    m_writes.clear();
    m_takeBack.clear();
}

void DecisionWrites::takeBackCommitted()
{
    const std::vector<core::Statement> takeBack = inTakeBackOrder(std::exchange(m_committed, {}));
    if (takeBack.empty())
        return;
    try {
        core::executeTogether(takeBack);
    } catch (const core::ClaimTaken &) {
        // Another station wrote over them since: what is there now is its own.
    } catch (const core::DatabaseError &error) {
        if (error.connectionLost() && hasClaim(takeBack))
            core::UnsettledWrites::keep(takeBack);
        else
            core::logError(QStringLiteral("LiberaAcesso"),
                           QStringLiteral("Gravações de uma liberação que não chegou à catraca não foram desfeitas: ")
                               + error.description(),
                           error.number());
    }
}

} // namespace decision
