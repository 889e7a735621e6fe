#include "HistoryWatch.h"

#include <QSqlQuery>
#include <QVariant>

namespace scenarios {

HistoryWatch::HistoryWatch(const QString &databaseFile) : m_connection(QStringLiteral("history-watch"))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(databaseFile);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=50"));
}

HistoryWatch::~HistoryWatch()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool HistoryWatch::open()
{
    if (!QSqlDatabase::database(m_connection, false).open())
        return false;
    QSqlQuery last(QSqlDatabase::database(m_connection, false));
    if (!last.exec(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM \"HISTÓRICO\"")) || !last.next())
        return false;
    m_firstRow = m_lastRow = last.value(0).toLongLong();
    return true;
}

HistoryWatch::NewRows HistoryWatch::take()
{
    NewRows rows;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT rowid, \"ação\" FROM \"HISTÓRICO\" WHERE rowid > ? ORDER BY rowid"));
    query.addBindValue(m_lastRow);
    if (!query.exec())
        return rows;
    while (query.next()) {
        m_lastRow = query.value(0).toLongLong();
        ++(releasing(query.value(1).toString()) ? rows.releases : rows.others);
    }
    return rows;
}

// "ACESSO DE ALUNO", "ACESSO DE USUÁRIO : …" release; "ACESSO DE ALUNO BARRADO …" does not.
bool HistoryWatch::releasing(const QString &action)
{
    const QString upper = action.toUpper();
    return upper.startsWith(QStringLiteral("ACESSO DE")) && !upper.contains(QStringLiteral("BARRADO"));
}

QString HistoryWatch::integrityCheck() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next())
        return QStringLiteral("integrity_check could not run");
    return query.value(0).toString();
}

int HistoryWatch::doubledRows() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT coalesce(sum(n - 1), 0) FROM (SELECT count(*) AS n FROM \"HISTÓRICO\" "
                                 "WHERE rowid > ? AND \"ação\" LIKE 'ACESSO DE%' AND \"ação\" NOT LIKE '%BARRADO%' GROUP BY Aluno, Personal, \"usuário\", Data, Hora, \"ação\")"));
    query.addBindValue(m_firstRow);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace scenarios
