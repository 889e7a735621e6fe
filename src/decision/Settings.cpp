#include "decision/Settings.h"

#include "core/Database.h"
#include "decision/TableRow.h"

namespace decision {

QVariant ConfiguracoesTable::configuracao(const QString &column) const
{
    return TableRow::firstOf(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 1"), {}).value(column);
}

} // namespace decision
