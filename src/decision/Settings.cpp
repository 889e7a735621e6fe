#include "decision/Settings.h"

#include "core/Database.h"
#include "decision/TableRow.h"

#include <QSqlQuery>

namespace decision {

QString ConfiguracoesTable::spelledColumn(const QString &column) const
{
    if (m_columnsOf != core::Database::place() || m_columns.isEmpty()) {
        m_columns = core::runQuery(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 0")).record();
        m_columnsOf = core::Database::place();
    }
    const int index = m_columns.indexOf(column);
    return index < 0 ? QString() : m_columns.fieldName(index);
}

QVariant ConfiguracoesTable::configuracao(const QString &column) const
{
    const QString spelled = spelledColumn(column);
    // Without such a column the whole row is read, to fail as a missing row or column does.
    if (spelled.isEmpty())
        return TableRow::firstOf(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 1"), {}).value(column);
    const QString quoted =
        QLatin1Char('"') + QString(spelled).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return TableRow::firstOf(QStringLiteral("SELECT %1 FROM \"configurações\" LIMIT 1").arg(quoted), {}).value(spelled);
}

} // namespace decision
