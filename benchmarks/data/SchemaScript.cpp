/*
 * Reads the schema file and splits it into statements for the bulk load. Comment lines are dropped
 * and the rest is cut at each ';'. Every statement that begins with "CREATE INDEX" is kept apart
 * from the others, so it can run after the rows are in. Each "CREATE TABLE IF NOT EXISTS"
 * statement also yields its table's name.
 */
#include "data/SchemaScript.h"

#include "data/GenerationError.h"

#include <fstream>
#include <sstream>

namespace benchdata {

namespace {

std::string trimmed(const std::string &text)
{
    // Text that is empty or only whitespace gives the empty string, which load() then skips as an
    // empty statement.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The name after "CREATE TABLE IF NOT EXISTS", without its quotes.
std::string tableName(const std::string &statement)
{
    std::istringstream words(statement.substr(std::string("CREATE TABLE IF NOT EXISTS").size()));
    std::string name;
    words >> name;
    // A quoted name loses its first and last characters. An unquoted one is kept as read, up to
    // the first whitespace.
    if (name.size() >= 2 && name.front() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

} // namespace

SchemaScript SchemaScript::load(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        throw GenerationError("cannot read the schema " + path);

    // Comment lines go first: the schema keeps ';' out of comments and literals.
    std::string body;
    for (std::string line; std::getline(file, line);) {
        if (!startsWith(trimmed(line), "--"))
            body += line + '\n';
    }

    SchemaScript script;
    std::istringstream statements(body);
    // Cutting at every ';' is correct only while the schema keeps ';' out of literals. A ';' in a
    // literal would split one statement into two.
    for (std::string statement; std::getline(statements, statement, ';');) {
        statement = trimmed(statement);
        if (statement.empty())
            continue;
        if (startsWith(statement, "CREATE INDEX")) {
            script.m_indexes.push_back(statement);
        } else {
            // Other statements, such as a CREATE TABLE without IF NOT EXISTS, still run before the
            // load but add no name.
            if (startsWith(statement, "CREATE TABLE IF NOT EXISTS"))
                script.m_tableNames.push_back(tableName(statement));
            script.m_tables.push_back(statement);
        }
    }
    // A schema with no named table is refused, so callers always get at least one name.
    if (script.m_tableNames.empty())
        throw GenerationError("no table in the schema " + path);
    return script;
}

} // namespace benchdata
