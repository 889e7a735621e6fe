#include "decisionbench/UndoLog.h"

#include "core/database/Database.h"
#include "core/database/SqlDialect.h"
#include "support/SqlRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace decisionbench {

namespace {

const QString LogTable = QStringLiteral("bench_undo_log");
const QString TriggerPrefix = QStringLiteral("bench_undo_");
// The triggers' names in a LIKE pattern; the sessions read no backslash escapes.
const QString TriggerPattern = QStringLiteral("LIKE 'bench!_undo!_%' ESCAPE '!'");

// Runs a statement of the log's own on the shared connection, as it stands: neither counted
// with the decision's statements nor rewritten for the engine.
QSqlQuery execute(const QString &statement, const QVariantList &values = {})
{
    return testing_support::runStatement(core::Database::connection(), statement, values);
}

// A piece of SQL text inside a string literal of a trigger body.
using core::sql::literal;

// The engine's triggers: on each table of the gym's database, after each insert, update and
// delete of a row, the statement that undoes it goes into the log.
class TriggerDialect
{
public:
    virtual ~TriggerDialect() = default;
    virtual bool hasTriggers() const = 0;
    virtual QStringList tables() const = 0;
    // The trigger's statement logging the inverse of the event ("INSERT", ...) on table.
    virtual QString createTrigger(const QString &name, const QString &event, const QString &table) const = 0;
    // What makes the triggers log, and what ends that once undo() ran: their drop, or
    // (kept for the next log) their switch off.
    virtual QStringList start() const = 0;
    virtual QStringList end(const QStringList &triggers) const = 0;
    // The inverses logged, newest first, and what empties the log.
    virtual QStringList inverses() const = 0;
    virtual QString clear() const = 0;
};

// SQLite: temporary triggers and log table of this connection; the file holds no trace of them.
class SqliteTriggers final : public TriggerDialect
{
public:
    bool hasTriggers() const override
    {
        return execute(QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND name ")
                       + TriggerPattern + QStringLiteral(" LIMIT 1"))
            .next();
    }
    QStringList tables() const override
    {
        return testing_support::firstColumn(execute(
            QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")));
    }
    QString createTrigger(const QString &name, const QString &event, const QString &table) const override
    {
        const QStringList columns =
            testing_support::firstColumn(execute(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}));
        const QString inverse = event == QLatin1String("INSERT")   ? deleteInserted(table)
                                : event == QLatin1String("UPDATE") ? restoreUpdated(table, columns)
                                                                   : reinsertDeleted(table, columns);
        return QStringLiteral(
                   "CREATE TEMP TRIGGER %1 AFTER %2 ON main.%3 BEGIN INSERT INTO %4 (statement) VALUES (%5); END")
            .arg(name, event, identifier(table), LogTable, inverse);
    }
    QStringList start() const override
    {
        return {QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY, statement TEXT)")
                    .arg(LogTable)};
    }
    QStringList end(const QStringList &triggers) const override
    {
        QStringList drops;
        for (const QString &trigger : triggers)
            drops.append(QStringLiteral("DROP TRIGGER IF EXISTS temp.") + trigger);
        return drops << QStringLiteral("DROP TABLE IF EXISTS temp.") + LogTable;
    }
    QStringList inverses() const override
    {
        return testing_support::firstColumn(
            execute(QStringLiteral("SELECT statement FROM temp.%1 ORDER BY seq DESC").arg(LogTable)));
    }
    QString clear() const override { return QStringLiteral("DELETE FROM temp.") + LogTable; }

private:
    static QString identifier(const QString &name) { return testing_support::sqliteName(name); }
    static QString deleteInserted(const QString &table)
    {
        return literal(QStringLiteral("DELETE FROM main.%1 WHERE rowid = ").arg(identifier(table)))
               + QStringLiteral(" || new.rowid");
    }
    static QString restoreUpdated(const QString &table, const QStringList &columns)
    {
        QStringList assignments;
        for (const QString &column : columns)
            assignments.append(literal(identifier(column) + QStringLiteral(" = "))
                               + QStringLiteral(" || quote(old.%1)").arg(identifier(column)));
        return literal(QStringLiteral("UPDATE main.%1 SET ").arg(identifier(table))) + QStringLiteral(" || ")
               + assignments.join(QStringLiteral(" || ', ' || ")) + QStringLiteral(" || ")
               + literal(QStringLiteral(" WHERE rowid = ")) + QStringLiteral(" || old.rowid");
    }
    static QString reinsertDeleted(const QString &table, const QStringList &columns)
    {
        QStringList names{QStringLiteral("rowid")};
        QStringList values{QStringLiteral("old.rowid")};
        for (const QString &column : columns) {
            names.append(identifier(column));
            values.append(QStringLiteral("quote(old.%1)").arg(identifier(column)));
        }
        return literal(QStringLiteral("INSERT INTO main.%1 (%2) VALUES (")
                           .arg(identifier(table), names.join(QLatin1Char(','))))
               + QStringLiteral(" || ") + values.join(QStringLiteral(" || ',' || ")) + QStringLiteral(" || ')'");
    }
};

// MariaDB: triggers of the gym's database, made once in the run's copy (a server takes a while
// for each trigger) and logging only while the connection's @bench_undo holds a JSON array,
// which the inverses are appended to: a variable of the session costs the timed decision
// far less than a row written in a table. Every table has an integer key, which names the row.
class MariaDbTriggers final : public TriggerDialect
{
public:
    bool hasTriggers() const override
    {
        return execute(QStringLiteral("SELECT 1 FROM information_schema.triggers WHERE trigger_schema = DATABASE() "
                                      "AND trigger_name ")
                       + TriggerPattern + QStringLiteral(" LIMIT 1"))
            .next();
    }
    QStringList tables() const override
    {
        return testing_support::firstColumn(
            execute(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                   "DATABASE() AND table_type = 'BASE TABLE'")));
    }
    QString createTrigger(const QString &name, const QString &event, const QString &table) const override
    {
        const Columns columns = columnsOf(table);
        const QString inverse = event == QLatin1String("INSERT")   ? deleteInserted(table, columns)
                                : event == QLatin1String("UPDATE") ? restoreUpdated(table, columns)
                                                                   : reinsertDeleted(table, columns);
        return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW IF @bench_undo IS NOT NULL THEN "
                              "SET @bench_undo = JSON_ARRAY_APPEND(@bench_undo, '$', %4); END IF")
            .arg(name, event, identifier(table), inverse);
    }
    QStringList start() const override { return {clear()}; }
    QStringList end(const QStringList &) const override { return {QStringLiteral("SET @bench_undo = NULL")}; }
    QStringList inverses() const override
    {
        QSqlQuery log = execute(QStringLiteral("SELECT @bench_undo"));
        QJsonParseError error;
        const QJsonDocument logged =
            QJsonDocument::fromJson(log.next() ? log.value(0).toString().toUtf8() : QByteArray(), &error);
        if (!logged.isArray())
            throw core::DatabaseError(QStringLiteral("undo log unreadable: ") + error.errorString());
        QStringList newestFirst;
        const QJsonArray statements = logged.array();
        for (qsizetype i = statements.size() - 1; i >= 0; --i)
            newestFirst.append(statements.at(i).toString());
        return newestFirst;
    }
    QString clear() const override { return QStringLiteral("SET @bench_undo = '[]'"); }

private:
    struct Columns
    {
        QString key;
        QStringList names;
        QStringList blobs;
    };

    static Columns columnsOf(const QString &table)
    {
        Columns columns;
        QSqlQuery rows =
            execute(QStringLiteral("SELECT column_name, column_key, data_type FROM information_schema.columns "
                                   "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY ordinal_position"),
                    {table});
        while (rows.next()) {
            const QString name = rows.value(0).toString();
            columns.names.append(name);
            if (rows.value(1).toString() == QLatin1String("PRI"))
                columns.key = name;
            if (rows.value(2).toString().endsWith(QLatin1String("blob")))
                columns.blobs.append(name);
        }
        return columns;
    }
    static QString identifier(const QString &name) { return testing_support::serverName(name); }
    // The SQL literal of a column's value in the row (old or new): a quoted text, the bytes of a
    // blob in hex, or NULL. The station's session reads no backslash escapes.
    static QString valueOf(const QString &row, const QString &column, const Columns &columns)
    {
        const QString value = row + QLatin1Char('.') + identifier(column);
        if (columns.blobs.contains(column))
            return QStringLiteral("IF(%1 IS NULL, 'NULL', CONCAT('X''', HEX(%1), ''''))").arg(value);
        return QStringLiteral("IF(%1 IS NULL, 'NULL', CONCAT('''', REPLACE(%1, '''', ''''''), ''''))").arg(value);
    }
    static QString keyCondition(const QString &row, const Columns &columns)
    {
        return literal(QStringLiteral(" WHERE %1 = ").arg(identifier(columns.key))) + QStringLiteral(", ") + row
               + QLatin1Char('.') + identifier(columns.key);
    }
    static QString deleteInserted(const QString &table, const Columns &columns)
    {
        return QStringLiteral("CONCAT(%1, %2)")
            .arg(literal(QStringLiteral("DELETE FROM ") + identifier(table)),
                 keyCondition(QStringLiteral("NEW"), columns));
    }
    static QString restoreUpdated(const QString &table, const Columns &columns)
    {
        QStringList assignments;
        for (const QString &column : columns.names)
            assignments.append(literal(identifier(column) + QStringLiteral(" = ")) + QStringLiteral(", ")
                               + valueOf(QStringLiteral("OLD"), column, columns));
        return QStringLiteral("CONCAT(%1, %2, %3)")
            .arg(literal(QStringLiteral("UPDATE %1 SET ").arg(identifier(table))),
                 assignments.join(QStringLiteral(", ', ', ")), keyCondition(QStringLiteral("NEW"), columns));
    }
    static QString reinsertDeleted(const QString &table, const Columns &columns)
    {
        QStringList names;
        QStringList values;
        for (const QString &column : columns.names) {
            names.append(identifier(column));
            values.append(valueOf(QStringLiteral("OLD"), column, columns));
        }
        return QStringLiteral("CONCAT(%1, %2, ')')")
            .arg(literal(QStringLiteral("INSERT INTO %1 (%2) VALUES (")
                             .arg(identifier(table), names.join(QLatin1Char(',')))),
                 values.join(QStringLiteral(", ',', ")));
    }
};

const TriggerDialect &engineTriggers()
{
    static const SqliteTriggers sqlite;
    static const MariaDbTriggers mariaDb;
    if (core::Database::engine() == core::Database::Engine::MariaDB)
        return mariaDb;
    return sqlite;
}

} // namespace

UndoLog::UndoLog()
{
    const TriggerDialect &dialect = engineTriggers();
    QStringList triggers;
    if (!dialect.hasTriggers()) {
        const QStringList tables = dialect.tables();
        for (qsizetype i = 0; i < tables.size(); ++i) {
            for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
                const QString trigger =
                    TriggerPrefix + QStringLiteral("%1_%2").arg(i).arg(QString::fromLatin1(event).toLower());
                execute(dialect.createTrigger(trigger, QLatin1String(event), tables[i]));
                triggers.append(trigger);
            }
        }
    }
    for (const QString &statement : dialect.start())
        execute(statement);
    m_end = dialect.end(triggers);
}

UndoLog::~UndoLog()
{
    try {
        for (const QString &statement : std::as_const(m_end))
            execute(statement);
    } catch (const std::exception &) {
        // the temporary triggers end with the connection, and the server's copy is made afresh
    }
}

void UndoLog::undo()
{
    const TriggerDialect &dialect = engineTriggers();
    for (const QString &inverse : dialect.inverses())
        execute(inverse);
    execute(dialect.clear());
}

} // namespace decisionbench
