#include "decisionbench/UndoLog.h"

#include "core/Database.h"

#include <QSqlQuery>

namespace decisionbench {

namespace {

const QString LogTable = QStringLiteral("bench_undo_log"); // in the temp schema

QString identifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A piece of SQL text inside a string literal of the trigger body.
QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QStringList tablesOfMain()
{
    QStringList tables;
    QSqlQuery rows = core::runQuery(
        QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    while (rows.next())
        tables.append(rows.value(0).toString());
    return tables;
}

QStringList columnsOf(const QString &table)
{
    QStringList columns;
    QSqlQuery rows = core::runQuery(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (rows.next())
        columns.append(rows.value(0).toString());
    return columns;
}

// The trigger body's expression for the statement that undoes a change of one row.
QString deleteInserted(const QString &table)
{
    return literal(QStringLiteral("DELETE FROM main.%1 WHERE rowid = ").arg(identifier(table)))
           + QStringLiteral(" || new.rowid");
}

QString restoreUpdated(const QString &table, const QStringList &columns)
{
    QStringList assignments;
    for (const QString &column : columns)
        assignments.append(literal(identifier(column) + QStringLiteral(" = "))
                           + QStringLiteral(" || quote(old.%1)").arg(identifier(column)));
    return literal(QStringLiteral("UPDATE main.%1 SET ").arg(identifier(table))) + QStringLiteral(" || ")
           + assignments.join(QStringLiteral(" || ', ' || ")) + QStringLiteral(" || ")
           + literal(QStringLiteral(" WHERE rowid = ")) + QStringLiteral(" || old.rowid");
}

QString reinsertDeleted(const QString &table, const QStringList &columns)
{
    QStringList names{QStringLiteral("rowid")};
    QStringList values{QStringLiteral("old.rowid")};
    for (const QString &column : columns) {
        names.append(identifier(column));
        values.append(QStringLiteral("quote(old.%1)").arg(identifier(column)));
    }
    return literal(
               QStringLiteral("INSERT INTO main.%1 (%2) VALUES (").arg(identifier(table), names.join(QLatin1Char(','))))
           + QStringLiteral(" || ") + values.join(QStringLiteral(" || ',' || ")) + QStringLiteral(" || ')'");
}

} // namespace

UndoLog::UndoLog()
{
    core::runQuery(
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY, statement TEXT)").arg(LogTable));
    const QStringList tables = tablesOfMain();
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const QString &table = tables[i];
        const QStringList columns = columnsOf(table);
        const struct
        {
            const char *event;
            QString inverse;
        } events[] = {{"INSERT", deleteInserted(table)},
                      {"UPDATE", restoreUpdated(table, columns)},
                      {"DELETE", reinsertDeleted(table, columns)}};
        for (const auto &event : events) {
            const QString trigger =
                QStringLiteral("bench_undo_%1_%2").arg(i).arg(QString::fromLatin1(event.event).toLower());
            core::runQuery(QStringLiteral("CREATE TEMP TRIGGER %1 AFTER %2 ON main.%3 BEGIN INSERT INTO %4 (statement) "
                                          "VALUES (%5); END")
                               .arg(trigger, QLatin1String(event.event), identifier(table), LogTable, event.inverse));
            m_triggers.append(trigger);
        }
    }
}

UndoLog::~UndoLog()
{
    try {
        for (const QString &trigger : m_triggers)
            core::runQuery(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(trigger));
        core::runQuery(QStringLiteral("DROP TABLE IF EXISTS temp.") + LogTable);
    } catch (const core::DatabaseError &) {
        // temporary objects end with the connection anyway
    }
}

void UndoLog::undo()
{
    QStringList inverses;
    {
        QSqlQuery rows = core::runQuery(QStringLiteral("SELECT statement FROM %1 ORDER BY seq DESC").arg(LogTable));
        while (rows.next())
            inverses.append(rows.value(0).toString());
    }
    for (const QString &inverse : inverses)
        core::runQuery(inverse);
    core::runQuery(QStringLiteral("DELETE FROM ") + LogTable);
}

} // namespace decisionbench
