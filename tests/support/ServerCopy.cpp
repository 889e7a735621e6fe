#include "support/ServerCopy.h"

#include "core/SqlDialect.h"
#include "support/MariaDbServer.h"
#include "support/TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <stdexcept>

namespace testing_support {

namespace {

// Rows sent in one INSERT: few round trips, far below the server's limit of bound values.
constexpr int RowsPerInsert = 200;

const QString SourceConnection = QStringLiteral("server-copy-source");
const QString TargetConnection = QStringLiteral("server-copy-target");

[[noreturn]] void failWith(const QString &what, const QSqlQuery &query)
{
    throw std::runtime_error((what + QStringLiteral(": ") + query.lastError().text()).toStdString());
}

QSqlQuery execute(const QSqlDatabase &db, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        failWith(statement, query);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        failWith(statement, query);
    return query;
}

QStringList strings(QSqlQuery query)
{
    QStringList values;
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

QString quoted(const QStringList &names)
{
    QStringList quotedNames;
    for (const QString &name : names)
        quotedNames.append(QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                           + QLatin1Char('"'));
    return quotedNames.join(QLatin1Char(','));
}

// "INSERT INTO table (columns) VALUES (?, ...), ..." for rows rows.
QString insertOf(const QString &table, const QStringList &columns, int rows)
{
    QStringList marks(columns.size(), QStringLiteral("?"));
    const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoted({table}), quoted(columns))
           + QStringList(rows, row).join(QLatin1Char(','));
}

// The rows of table, SQLite's rowid too when the server's table keeps it as a column.
void copyTable(const QSqlDatabase &source, const QSqlDatabase &target, const QString &table)
{
    const QStringList serverColumns = strings(
        execute(target,
                QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
                               "AND table_name = ? ORDER BY ordinal_position"),
                {table}));
    QStringList columns = strings(execute(source, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}));
    if (serverColumns.contains(QStringLiteral("rowid")) && !columns.contains(QStringLiteral("rowid")))
        columns.prepend(QStringLiteral("rowid"));
    QSqlQuery rows = execute(source, QStringLiteral("SELECT %1 FROM %2").arg(quoted(columns), quoted({table})));
    QSqlQuery fullBatch(target);
    if (!fullBatch.prepare(insertOf(table, columns, RowsPerInsert)))
        failWith(table, fullBatch);
    QVariantList values;
    const auto flush = [&](QSqlQuery &insert) {
        for (const QVariant &value : std::as_const(values))
            insert.addBindValue(value);
        if (!insert.exec())
            failWith(QStringLiteral("copying ") + table, insert);
        values.clear();
    };
    int pending = 0;
    while (rows.next()) {
        for (int column = 0; column < columns.size(); ++column)
            values.append(rows.value(column));
        if (++pending == RowsPerInsert) {
            flush(fullBatch);
            pending = 0;
        }
    }
    if (pending > 0) {
        QSqlQuery rest(target);
        if (!rest.prepare(insertOf(table, columns, pending)))
            failWith(table, rest);
        flush(rest);
    }
}

void copyTables(const QString &sqliteFile, const MariaDbServer &server, const QString &database)
{
    QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), SourceConnection);
    source.setDatabaseName(sqliteFile);
    source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!source.open())
        throw std::runtime_error(("cannot open " + sqliteFile + ": " + source.lastError().text()).toStdString());
    QSqlDatabase target = server.admin(TargetConnection);
    if (!target.isOpen())
        throw std::runtime_error(("cannot reach the server: " + target.lastError().text()).toStdString());
    // The station's session, without its bound on a statement's time.
    for (const QString &statement : core::sql::mariaDbSession(0))
        execute(target, statement);
    execute(target, QStringLiteral("USE `%1`").arg(database));
    execute(target, QStringLiteral("START TRANSACTION"));
    const QStringList tables = strings(execute(
        source, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")));
    for (const QString &table : tables)
        copyTable(source, target, table);
    execute(target, QStringLiteral("COMMIT"));
}

} // namespace

bool copyToServer(const QString &sqliteFile, const MariaDbServer &server, const QString &database, QString *error)
{
    if (!TestDatabase::createOnServer(server, database, error))
        return false;
    bool copied = true;
    try {
        copyTables(sqliteFile, server, database);
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        copied = false;
    }
    QSqlDatabase::removeDatabase(SourceConnection);
    QSqlDatabase::removeDatabase(TargetConnection);
    return copied;
}

} // namespace testing_support
