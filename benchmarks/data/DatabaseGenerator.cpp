/*
 * Rebuilds the benchmark database from nothing. It deletes the old file and creates the tables,
 * then runs every writer inside one transaction. After the commit it adds the indexes, gathers
 * statistics and reports a row count for each table.
 */
#include "data/DatabaseGenerator.h"

#include "data/SqliteFile.h"
#include "data/TableWriters.h"

#include <filesystem>
#include <utility>

namespace benchdata {

DatabaseGenerator::DatabaseGenerator(SchemaScript schema, double historyScale)
    : m_schema(std::move(schema))
    , m_historyScale(historyScale)
{
}

std::vector<TableRows> DatabaseGenerator::generate(const Population &population, const std::string &path) const
{
    // Removing the file first means no stale table or row from an earlier run survives.
    std::filesystem::remove(path);
    SqliteFile database(path);
    for (const std::string &statement : m_schema.tableStatements())
        database.execute(statement);

    // One transaction and no indexes yet keep the bulk insert from paying for a commit per row or
    // for index upkeep.
    database.execute("BEGIN");
    GenerationContext context{database, population, m_historyScale};
    writeSettings(context);
    writePeople(context);
    writeEnrolments(context);
    writeDebtsAndBars(context);
    writePassesAndPassports(context);
    writeHistory(context);
    writeWorkouts(context);
    writeFingerprints(context);
    database.execute("COMMIT");

    for (const std::string &statement : m_schema.indexStatements())
        database.execute(statement);
    // ANALYZE runs after the indexes exist, so the statistics cover the complete data.
    database.execute("ANALYZE");

    std::vector<TableRows> counts;
    for (const std::string &table : m_schema.tableNames())
        counts.push_back({table, database.count(table)});
    return counts;
}

} // namespace benchdata
