#include "decision/DecisionWrites.h"

namespace decision {

void DecisionWrites::add(const QString &sql, const QVariantList &values)
{
    m_writes.push_back({sql, values});
}

void DecisionWrites::claim(const QString &sql, const QVariantList &values)
{
    m_writes.push_back({sql, values, true});
}

bool DecisionWrites::commit(const std::function<bool()> &last)
{
    if (!core::executeTogether(m_writes, last))
        return false;
    m_writes.clear();
    return true;
}

} // namespace decision
