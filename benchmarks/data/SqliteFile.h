/*
 * Declares the generator's SQLite helpers. SqliteFile owns the connection and hands out Statement
 * objects. Each Statement owns one prepared INSERT that insert() fills, runs and resets for the
 * next row. Both types forbid copying, so each handle is released exactly once.
 */
#pragma once

#include "data/GenerationError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace benchdata {

using Blob = std::span<const std::uint8_t>;

// A prepared INSERT: insert(values...) binds them in order, runs and resets.
class Statement
{
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    // With copying deleted and no move declared, inserter() can still return a Statement by value
    // through C++17's guaranteed copy elision. It cannot be moved afterwards, for example into a
    // container.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // SQLite numbers placeholders from 1. The fold expression evaluates left to right, so the
    // first value binds to 1, the second to 2, and so on, all before step() runs the row.
    template<typename... Values>
    void insert(const Values &...values)
    {
        int index = 0;
        (bind(++index, values), ...);
        step();
    }

private:
    void bind(int index, std::nullptr_t);
    void bind(int index, int value);
    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view value);
    // std::string and C strings go through the string_view overload, so all text binds the same
    // way.
    void bind(int index, const std::string &value) { bind(index, std::string_view(value)); }
    void bind(int index, const char *value) { bind(index, std::string_view(value)); }
    void bind(int index, Blob value);
    // An empty optional binds SQL Null. A filled one binds its value through the overload for T.
    template<typename T>
    void bind(int index, const std::optional<T> &value)
    {
        if (value)
            bind(index, *value);
        else
            bind(index, nullptr);
    }
    void step();
    void check(int result) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// The database file being generated, tuned for one bulk load.
class SqliteFile
{
public:
    explicit SqliteFile(const std::string &path);
    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    void execute(const std::string &sql);
    // INSERT INTO "table" ("column", ...) VALUES (?, ...)
    Statement inserter(std::string_view table, const std::vector<std::string_view> &columns);
    std::int64_t count(std::string_view table);

private:
    sqlite3 *m_db = nullptr;
};

} // namespace benchdata
