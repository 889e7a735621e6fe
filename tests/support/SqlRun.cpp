/*
 * Runs SQL for tests. runStatement executes on a forward-only query and turns every failure into
 * an exception that carries the statement and the driver's error text; the other helpers read a
 * query's first column and quote identifiers.
 */
#include "support/SqlRun.h"

#include <QSqlError>
#include <stdexcept>

namespace testing_support {

namespace {

[[noreturn]] void failWith(const QString &what, const QSqlQuery &query)
{
    throw std::runtime_error((what + QStringLiteral(": ") + query.lastError().text()).toStdString());
}

} // namespace

QSqlQuery runStatement(const QSqlDatabase &db, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Without values the statement runs as plain text; with values it is prepared and they are
    // bound positionally, in list order.
    if (values.isEmpty()) {
        if (!query.exec(statement))
            failWith(statement, query);
        return query;
    }
    if (!query.prepare(statement))
        failWith(statement, query);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        failWith(statement, query);
    return query;
}

QStringList firstColumn(QSqlQuery query)
{
    QStringList values;
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

QString sqliteName(const QString &name)
{
    // Embedded double quotes are doubled, so a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString serverName(const QString &name)
{
    // Backticks are doubled in the same way, so a`b becomes `a``b`.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

} // namespace testing_support
