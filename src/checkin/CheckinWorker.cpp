/*
 * Runs the check-in connection on the worker's thread. open creates or reuses the named QODBC
 * connection, closes it, sets its options and opens it again. query and execute both go through
 * run. release closes and removes the connection, then quits the thread. Each step reports a
 * CheckinOutcome: driver errors carry the native number and text, and the worker's own failures
 * carry number "0".
 */
#include "checkin/CheckinWorker.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace checkin {

namespace {

const QString OdbcDriver = QStringLiteral("QODBC");

} // namespace

CheckinOutcome CheckinOutcome::failure(const QSqlError &error)
{
    const QString number = error.nativeErrorCode().trimmed();
    // The driver's text is used when the database text is blank.
    const QString text = error.databaseText().trimmed().isEmpty() ? error.driverText() : error.databaseText();
    return {false, number.isEmpty() ? QStringLiteral("0") : number, text.trimmed(), {}};
}

CheckinOutcome CheckinWorker::open(const QString &connectionString, int loginSeconds, int statementSeconds)
{
    // An existing connection is reused without opening it; a new one is added with QODBC.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(OdbcDriver, m_connectionName);
    // The connection is invalid when the QODBC plugin cannot be loaded.
    if (!db.isValid())
        return CheckinOutcome::failure(QStringLiteral("driver QODBC do Qt não instalado"));
    // The name and options only take effect on open, so an open connection is closed first.
    if (db.isOpen())
        db.close();
    db.setDatabaseName(connectionString);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                             .arg(loginSeconds)
                             .arg(statementSeconds));
    if (!db.open())
        return CheckinOutcome::failure(db.lastError());
    return {true, {}, {}, {}};
}

CheckinOutcome CheckinWorker::query(const QString &sql, const QVariantList &values)
{
    return run(sql, values, true);
}

CheckinOutcome CheckinWorker::execute(const QString &sql, const QVariantList &values)
{
    return run(sql, values, false);
}

CheckinOutcome CheckinWorker::run(const QString &sql, const QVariantList &values, bool readRows)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return CheckinOutcome::failure(QStringLiteral("conexão do check-in fechada"));
    QSqlQuery query(db);
    // Rows are read once in order, so the query does not need to cache them.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return CheckinOutcome::failure(query.lastError());
    // Values bind positionally, in the order of the ? placeholders.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return CheckinOutcome::failure(query.lastError());
    CheckinOutcome outcome{true, {}, {}, {}};
    while (readRows && query.next())
        outcome.rows.append(query.record());
    // An error while fetching makes the call fail and drops any rows already read.
    if (readRows && query.lastError().isValid())
        return CheckinOutcome::failure(query.lastError());
    return outcome;
}

void CheckinWorker::close()
{
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
}

void CheckinWorker::release()
{
    close();
    // No handle to the connection is left at this point: the temporary used in close has already
    // gone.
    QSqlDatabase::removeDatabase(m_connectionName);
    // This runs on the worker thread, so it ends the thread the worker lives on.
    QThread::currentThread()->quit();
}

} // namespace checkin
