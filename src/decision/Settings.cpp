/*
 * Caches the settings row for each database connection, and reads it again on a new connection
 * generation or while no row was found.
 */
#include "decision/Settings.h"

#include "core/database/Database.h"

namespace decision {

TableRow ConfiguracoesTable::configuracoes() const
{
    const quint64 generation = core::Database::connectionGeneration();
    if (m_row.isEmpty() || m_generation != generation) {
        m_row = TableRow::firstOf(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 1"), {});
        m_generation = generation;
    }
    return m_row;
}

} // namespace decision
