#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <utility>
#include <vector>

namespace testing_support {

using Row = std::vector<std::pair<QString, QVariant>>;

// A shared database built from db/schema.sql in a temporary data folder and opened as the
// station's connection. insert() adds one row given as column/value pairs.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    QString folder() const; // the data folder, ending with "/"
    QString filePath() const;
    void insert(const QString &table, const Row &row) const;
    int count(const QString &table, const QString &where = {}, const QVariantList &values = {}) const;

    // Builds a fresh database file from the schema in folder; false on any error.
    static bool createFromSchema(const QString &filePath);
    // Runs every statement of an SQL file on the database file; false on any error.
    static bool runScript(const QString &filePath, const QString &scriptPath);

private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
