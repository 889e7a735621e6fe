/*
 * Reads the single settings row, or checks that the settings table answers a query, without
 * fetching any row.
 */
#include "core/SettingsRow.h"

#include "core/Database.h"

namespace core {

DbRow RsConfiguracoes()
{
    return DbRow::first(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 1"));
}

void checkSettingsTable()
{
    runQuery(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 0"));
}

} // namespace core
