#pragma once

#include <string>
#include <vector>

namespace benchdata {

// The shared database's schema file split into its statements: the tables
// are created before the bulk load, the indexes after it.
class SchemaScript
{
public:
    static SchemaScript load(const std::string &path);

    const std::vector<std::string> &tableStatements() const { return m_tables; }
    const std::vector<std::string> &indexStatements() const { return m_indexes; }
    const std::vector<std::string> &tableNames() const { return m_tableNames; }

private:
    std::vector<std::string> m_tables;
    std::vector<std::string> m_indexes;
    std::vector<std::string> m_tableNames;
};

} // namespace benchdata
