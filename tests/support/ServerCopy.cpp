/*
 * Copies an SQLite file's tables into a new database on a MariaDB test server. copyToServer
 * creates the database. copyTables then opens the file read-only and a root connection. For each
 * table, copyTable writes the columns both sides share to a tab-separated file in the server's tmp
 * folder and runs LOAD DATA INFILE on it, so the server reads the file itself. Large tables have
 * their secondary indexes dropped before the load and re-added after it. Exceptions reach
 * copyToServer, which turns them into the error text and removes both named connections either
 * way.
 */
#include "support/ServerCopy.h"

#include "core/database/SqlDialect.h"
#include "support/MariaDbServer.h"
#include "support/SqlRun.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace testing_support {

namespace {

// A table of more rows has its secondary indexes dropped during the load and built after it,
// in one sort each, rather than row by row.
constexpr qint64 IndexesAfterLoadRows = 100000;

// Qt keeps connections by name; copyToServer removes both before it returns, so a later copy can
// add them again.
const QString SourceConnection = QStringLiteral("server-copy-source");
const QString TargetConnection = QStringLiteral("server-copy-target");

// Quotes each name through sqliteName and joins them with commas, ready for a SELECT list.
QString sqliteNames(const QStringList &names)
{
    QStringList quotedNames;
    for (const QString &name : names)
        quotedNames.append(sqliteName(name));
    return quotedNames.join(QLatin1Char(','));
}

// One field of LOAD DATA's default text form: tab between fields, '\' escapes, \N for Null;
// blobs as hex, which the load turns back into bytes.
void appendField(QByteArray &line, const QVariant &value, bool blob)
{
    // A null becomes \N, so it loads as NULL and not as an empty string.
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    if (blob) {
        // Hex uses only 0-9 and a-f, so it needs no escaping; UNHEX in the load's SET clause
        // restores the bytes.
        line += value.toByteArray().toHex();
        return;
    }
    // Doubles are written with 17 significant digits so they read back as the same double; for
    // example, 0.1 becomes 0.10000000000000001.
    const QByteArray text =
        value.typeId() == QMetaType::Double ? QByteArray::number(value.toDouble(), 'g', 17) : value.toString().toUtf8();
    // Each byte that LOAD DATA treats specially is escaped, so a tab or newline inside a value is
    // not read as a field or line break.
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\0':
            line += "\\0";
            break;
        default:
            line += c;
        }
    }
}

struct ServerColumn
{
    QString name;
    bool blob = false;
};

// The table's columns on the server, in order, that the SQLite file holds too (its own rowid
// included).
std::vector<ServerColumn> sharedColumns(const QSqlDatabase &source, const QSqlDatabase &target, const QString &table)
{
    QStringList sourceColumns =
        firstColumn(runStatement(source, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}));
    sourceColumns.append(QStringLiteral("rowid"));
    QSqlQuery rows =
        runStatement(target,
                     QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                    "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY ordinal_position"),
                     {table});
    std::vector<ServerColumn> columns;
    // The server's column order decides the order. Columns only the server has are left out of the
    // load, and columns only SQLite has are dropped.
    while (rows.next()) {
        const QString name = rows.value(0).toString();
        if (sourceColumns.contains(name))
            columns.push_back({name, rows.value(1).toString().endsWith(QLatin1String("blob"))});
    }
    return columns;
}

struct SecondaryIndex
{
    QString name;
    QString definition; // "[UNIQUE] INDEX `name` (columns)"
};

// Rebuilds each non-primary index's definition from information_schema.statistics, which has one
// row per indexed column.
QList<SecondaryIndex> secondaryIndexes(const QSqlDatabase &target, const QString &table)
{
    QSqlQuery parts = runStatement(
        target,
        QStringLiteral("SELECT index_name, non_unique, column_name, sub_part FROM information_schema.statistics "
                       "WHERE table_schema = DATABASE() AND table_name = ? AND index_name <> 'PRIMARY' "
                       "ORDER BY index_name, seq_in_index"),
        {table});
    QList<SecondaryIndex> indexes;
    QList<QStringList> columns;
    while (parts.next()) {
        const QString name = parts.value(0).toString();
        // A new name starts a new index; the ORDER BY keeps each index's rows together and in
        // position order.
        if (indexes.isEmpty() || indexes.back().name != name) {
            indexes.append(
                {name, QStringLiteral("%1 %2").arg(parts.value(1).toInt() == 0 ? QStringLiteral("UNIQUE INDEX")
                                                                               : QStringLiteral("INDEX"),
                                                   serverName(name))});
            columns.append(QStringList());
        }
        QString column = serverName(parts.value(2).toString());
        // sub_part is set only for prefix indexes; for example, a 10-character prefix on column c
        // gives the quoted c followed by (10).
        if (!parts.value(3).isNull())
            column += QStringLiteral("(%1)").arg(parts.value(3).toInt());
        columns.back().append(column);
    }
    // The column lists are attached after the loop because an index's columns are complete only
    // once its last row has been read.
    for (qsizetype i = 0; i < indexes.size(); ++i)
        indexes[i].definition += QStringLiteral(" (%1)").arg(columns[i].join(QLatin1Char(',')));
    return indexes;
}

// The rows of table written to a file in the server's own folder and loaded from there.
void copyTable(const QSqlDatabase &source, const QSqlDatabase &target, const QString &table, const QString &loadFolder)
{
    // names gives the order of both the SELECT and the file's fields. loaded is LOAD DATA's column
    // list, in which each blob goes into a variable @blobN that the SET clause unhexes into its
    // column.
    const std::vector<ServerColumn> columns = sharedColumns(source, target, table);
    QStringList names;
    QStringList loaded;
    QStringList unhexed;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names.append(columns[i].name);
        if (!columns[i].blob) {
            loaded.append(serverName(columns[i].name));
            continue;
        }
        const QString variable = QStringLiteral("@blob%1").arg(i);
        loaded.append(variable);
        unhexed.append(QStringLiteral("%1 = UNHEX(%2)").arg(serverName(columns[i].name), variable));
    }

    // The file goes in the folder the caller passes, the server's tmp folder in copyTables,
    // because LOAD DATA INFILE reads from the server's side.
    QFile file(QDir(loadFolder).filePath(QStringLiteral("copy.tsv")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + file.fileName()).toStdString());
    qint64 rowCount = 0;
    QSqlQuery rows =
        runStatement(source, QStringLiteral("SELECT %1 FROM %2").arg(sqliteNames(names), sqliteNames({table})));
    QByteArray line;
    while (rows.next()) {
        line.clear();
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (column > 0)
                line += '\t';
            // The value index matches columns because the SELECT lists the names in the same
            // order.
            appendField(line, rows.value(int(column)), columns[column].blob);
        }
        line += '\n';
        if (file.write(line) != line.size())
            throw std::runtime_error(("cannot write " + file.fileName()).toStdString());
        ++rowCount;
    }
    file.close();

    // Indexes are looked up only above IndexesAfterLoadRows: a table of 100000 rows keeps its
    // indexes, while one of 100001 rows has them dropped and rebuilt.
    const QList<SecondaryIndex> indexes =
        rowCount > IndexesAfterLoadRows ? secondaryIndexes(target, table) : QList<SecondaryIndex>();
    QStringList drops;
    QStringList adds;
    for (const SecondaryIndex &index : indexes) {
        drops.append(QStringLiteral("DROP INDEX ") + serverName(index.name));
        adds.append(QStringLiteral("ADD ") + index.definition);
    }
    // A small table, or one with no secondary indexes, runs no ALTER at all.
    const auto alter = [&](const QStringList &changes) {
        if (!changes.isEmpty())
            runStatement(target,
                         QStringLiteral("ALTER TABLE %1 %2").arg(serverName(table), changes.join(QLatin1Char(','))));
    };
    alter(drops);
    // Single quotes in the path are doubled for the SQL literal. A blob column adds a SET clause;
    // for example, with the third column a blob this gives SET column = UNHEX(@blob2).
    runStatement(target,
                 QStringLiteral("LOAD DATA INFILE '%1' INTO TABLE %2 CHARACTER SET utf8mb4 (%3)%4")
                     .arg(QString(file.fileName()).replace(QLatin1Char('\''), QStringLiteral("''")), serverName(table),
                          loaded.join(QLatin1Char(',')),
                          unhexed.isEmpty() ? QString() : QStringLiteral(" SET ") + unhexed.join(QLatin1Char(','))));
    alter(adds);
    file.remove();
}

void copyTables(const QString &sqliteFile, const MariaDbServer &server, const QString &database)
{
    // Opening read-only keeps the copy from changing the SQLite file.
    QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), SourceConnection);
    source.setDatabaseName(sqliteFile);
    source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!source.open())
        throw std::runtime_error(("cannot open " + sqliteFile + ": " + source.lastError().text()).toStdString());
    QSqlDatabase target = server.admin(TargetConnection);
    if (!target.isOpen())
        throw std::runtime_error(("cannot reach the server: " + target.lastError().text()).toStdString());
    // The station's text and strict values, but LOAD DATA's own escapes and no bound on time.
    runStatement(target, QStringLiteral("SET NAMES utf8mb4 COLLATE ") + core::sql::TextCollation);
    runStatement(target, QStringLiteral("SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION'"));
    // Lets InnoDB skip uniqueness checks on secondary indexes during the bulk loads of this
    // session.
    runStatement(target, QStringLiteral("SET SESSION unique_checks = 0"));
    // USE also makes DATABASE() in the information_schema lookups refer to this database.
    runStatement(target, QStringLiteral("USE %1").arg(serverName(database)));
    // Names starting with sqlite are SQLite's own tables and are skipped.
    const QStringList tables = firstColumn(runStatement(
        source, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")));
    for (const QString &table : tables)
        copyTable(source, target, table, QDir(server.folder).filePath(QStringLiteral("tmp")));
}

} // namespace

bool copyToServer(const QString &sqliteFile, const MariaDbServer &server, const QString &database, QString *error)
{
    // The database is created first, so a failure there returns before any connection is added.
    if (!TestDatabase::createOnServer(server, database, error))
        return false;
    bool copied = true;
    try {
        copyTables(sqliteFile, server, database);
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        copied = false;
    }
    // Runs after copyTables has returned and its QSqlDatabase handles are gone, so Qt does not
    // warn that a removed connection is still in use.
    QSqlDatabase::removeDatabase(SourceConnection);
    QSqlDatabase::removeDatabase(TargetConnection);
    return copied;
}

} // namespace testing_support
