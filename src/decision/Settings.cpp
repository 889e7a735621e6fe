#include "decision/Settings.h"

namespace decision {

TableRow ConfiguracoesTable::configuracoes() const
{
    return TableRow::firstOf(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 1"), {});
}

} // namespace decision
