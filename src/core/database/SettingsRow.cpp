/*
 * Reads the first settings row afresh at each call; checkSettingsTable proves the table exists
 * with a query that returns no rows.
 */
#include "core/database/SettingsRow.h"

#include "core/database/Database.h"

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
