#pragma once

#include <QObject>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <atomic>

namespace checkin {

// What one call on the check-in connection gave.
struct CheckinOutcome
{
    bool ok = false;
    QString number; // the driver's error number, "0" when it gives none
    QString text;
    QList<QSqlRecord> rows;

    static CheckinOutcome failure(const QString &text) { return {false, QStringLiteral("0"), text, {}}; }
    static CheckinOutcome failure(const QSqlError &error); // the driver's number and text
};

// Owns the ODBC connection on its own thread: a QODBC connection belongs to the thread that
// opened it. Every method runs on that thread; `busy` is read from any.
class CheckinWorker : public QObject
{
    Q_OBJECT
public:
    explicit CheckinWorker(QString connectionName) : m_connectionName(std::move(connectionName)) {}

    CheckinOutcome open(const QString &connectionString, int loginSeconds, int statementSeconds);
    CheckinOutcome query(const QString &sql, const QVariantList &values);
    CheckinOutcome execute(const QString &sql, const QVariantList &values);
    void close();
    // Closes and forgets the connection, then ends the thread.
    void release();

    std::atomic<bool> busy = false;

signals:
    void finished(quint64 call);

private:
    CheckinOutcome run(const QString &sql, const QVariantList &values, bool readRows);

    QString m_connectionName;
};

} // namespace checkin
