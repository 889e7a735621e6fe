#pragma once

#include "core/database/DbRow.h"

namespace core {

// The settings row of "configurações" (RsConfiguracoes) in the database open at that moment,
// read afresh at every call (the start-up takes its copies from it).
// Throws DatabaseError when the table is missing or empty.
DbRow RsConfiguracoes();
// Throws DatabaseError when the open database has no "configurações" table.
void checkSettingsTable();

} // namespace core
