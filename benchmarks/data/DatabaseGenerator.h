#pragma once

#include "data/SchemaScript.h"

#include <cstdint>
#include <string>
#include <vector>

namespace benchdata {

struct Population;

struct TableRows
{
    std::string table;
    std::int64_t rows = 0;
};

// Builds the shared database file from the schema and a population in one
// bulk load: tables, every row in one transaction, then the indexes.
class DatabaseGenerator
{
public:
    DatabaseGenerator(SchemaScript schema, double historyScale);

    // Replaces any file at the path; returns the row count of every table.
    std::vector<TableRows> generate(const Population &population, const std::string &path) const;

private:
    SchemaScript m_schema;
    double m_historyScale;
};

} // namespace benchdata
