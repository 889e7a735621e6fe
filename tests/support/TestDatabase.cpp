#include "support/TestDatabase.h"

#include "core/Database.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

// Splits an SQL file into statements; the files keep ';' out of comments and literals.
QStringList scriptStatements(const QString &scriptPath)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines.append(line);
    }
    QStringList statements;
    for (const QString &statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        if (!statement.trimmed().isEmpty())
            statements.append(statement);
    }
    return statements;
}

} // namespace

bool TestDatabase::createFromSchema(const QString &filePath)
{
    return runScript(filePath, QStringLiteral(STATION_SCHEMA_SQL));
}

bool TestDatabase::runScript(const QString &filePath, const QString &scriptPath)
{
    const QString name = QStringLiteral("schema-builder");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(filePath);
        ok = db.open() && db.transaction(); // one transaction: one write to disk, not one per table
        QSqlQuery query(db);
        const QStringList statements = scriptStatements(scriptPath);
        ok = ok && !statements.isEmpty();
        for (const QString &statement : statements) {
            if (!query.exec(statement)) {
                ADD_FAILURE() << query.lastError().text().toStdString() << " in " << statement.toStdString();
                ok = false;
            }
        }
        ok = db.commit() && ok;
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

TestDatabase::TestDatabase()
{
    EXPECT_TRUE(createFromSchema(filePath()));
    QString error;
    EXPECT_TRUE(core::Database::open(folder(), &error)) << error.toStdString();
}

TestDatabase::~TestDatabase()
{
    core::Database::close();
}

QString TestDatabase::folder() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TestDatabase::filePath() const
{
    return folder() + core::Database::FileName;
}

void TestDatabase::insert(const QString &table, const Row &row) const
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const auto &[column, value] : row) {
        columns.append(QLatin1Char('"') + column + QLatin1Char('"'));
        marks.append(QStringLiteral("?"));
        values.append(value);
    }
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    try {
        core::runQuery(sql, values);
    } catch (const core::DatabaseError &error) {
        ADD_FAILURE() << error.what();
    }
}

int TestDatabase::count(const QString &table, const QString &where, const QVariantList &values) const
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return core::queryValue(sql, values).toInt();
}

} // namespace testing_support
