#include "decision/DecisionWrites.h"

#include "core/Database.h"

#include <QSqlError>

namespace decision {

namespace {

// Rolls the open transaction back unless it was committed.
class Transaction
{
public:
    Transaction()
    {
        if (!core::Database::connection().transaction())
            throw core::DatabaseError(core::Database::connection().lastError().text());
    }
    ~Transaction()
    {
        if (!m_committed)
            core::Database::connection().rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        if (!core::Database::connection().commit())
            throw core::DatabaseError(core::Database::connection().lastError().text());
        m_committed = true;
    }

private:
    bool m_committed = false;
};

} // namespace

void DecisionWrites::add(const QString &sql, const QVariantList &values)
{
    m_writes.push_back({sql, values});
}

bool DecisionWrites::commit(const std::function<bool()> &last)
{
    if (m_writes.empty() && !last)
        return true;
    Transaction transaction;
    for (const Write &write : m_writes)
        core::execute(write.sql, write.values);
    if (last && !last())
        return false;
    transaction.commit();
    m_writes.clear();
    return true;
}

} // namespace decision
