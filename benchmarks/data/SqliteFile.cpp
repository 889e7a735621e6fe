/*
 * Wraps the SQLite C API for the generator. SqliteFile opens the file with the journal and syncing
 * turned off and a large page cache, builds prepared INSERTs through inserter(), and counts rows.
 * Statement owns one prepared statement and turns every result other than success into a
 * GenerationError carrying the connection's message. A Statement keeps the raw connection pointer,
 * so it must be destroyed before the SqliteFile that made it.
 */
#include "data/SqliteFile.h"

#include <sqlite3.h>

namespace benchdata {

namespace {

// Double quotes let names with accents, mixed case or spaces pass as identifiers.
std::string quoted(std::string_view name)
{
    return '"' + std::string(name) + '"';
}

} // namespace

Statement::Statement(sqlite3 *db, std::string_view sql) : m_db(db)
{
    // The view is passed with its length, so sql need not end in a null character. A failed
    // prepare throws from the constructor, before any bind.
    check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr));
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_statement, index));
}

void Statement::bind(int index, int value)
{
    check(sqlite3_bind_int(m_statement, index, value));
}

void Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
}

void Statement::bind(int index, std::string_view value)
{
    // An empty view may have no data; it still stands for the empty text, not Null.
    const char *text = value.data() ? value.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view may point into a temporary
    // string that ends before step().
    check(sqlite3_bind_text(m_statement, index, text, static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int index, Blob value)
{
    check(sqlite3_bind_blob(m_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void Statement::step()
{
    // Only SQLITE_DONE counts as success, because an INSERT returns no rows. A constraint failure,
    // for example, throws here with the connection's message.
    if (sqlite3_step(m_statement) != SQLITE_DONE)
        throw GenerationError(sqlite3_errmsg(m_db));
    // Resetting and clearing the bindings let the next insert() start again at parameter 1, with
    // no value carried over from this row.
    check(sqlite3_reset(m_statement));
    check(sqlite3_clear_bindings(m_statement));
}

void Statement::check(int result) const
{
    if (result != SQLITE_OK)
        throw GenerationError(sqlite3_errmsg(m_db));
}

SqliteFile::SqliteFile(const std::string &path)
{
    // sqlite3_open can return a connection handle even when it fails, so its message is read
    // before that handle is closed.
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        throw GenerationError("cannot open " + path + ": " + message);
    }
    // With no rollback journal and no waiting for the disk, the bulk load writes quickly, but a
    // crash can leave the file unusable. A negative cache_size is counted in KiB: -262144 asks for
    // 256 MiB of page cache.
    execute("PRAGMA journal_mode = OFF");
    execute("PRAGMA synchronous = OFF");
    execute("PRAGMA cache_size = -262144");
}

SqliteFile::~SqliteFile()
{
    sqlite3_close(m_db);
}

void SqliteFile::execute(const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw GenerationError(message + " in: " + sql);
    }
}

Statement SqliteFile::inserter(std::string_view table, const std::vector<std::string_view> &columns)
{
    std::string names;
    std::string marks;
    for (const std::string_view column : columns) {
        // For the columns {"a", "b"}, the loop builds the names "a", "b" (each in double quotes)
        // and the marks "?, ?".
        names += (names.empty() ? "" : ", ") + quoted(column);
        marks += marks.empty() ? "?" : ", ?";
    }
    return Statement(m_db, "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ")");
}

std::int64_t SqliteFile::count(std::string_view table)
{
    const std::string sql = "SELECT COUNT(*) FROM " + quoted(table);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw GenerationError(sqlite3_errmsg(m_db));
    // Any step result other than a row gives 0.
    const std::int64_t rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    return rows;
}

} // namespace benchdata
