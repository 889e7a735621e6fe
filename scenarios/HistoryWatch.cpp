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
    m_firstRow = m_lastRow = lastRowOf(QStringLiteral("HISTÓRICO"));
    m_lastPassportUse = lastRowOf(QStringLiteral("UtilizacaoPassaporte"));
    return m_lastRow >= 0 && m_lastPassportUse >= 0;
}

qint64 HistoryWatch::lastRowOf(const QString &table) const
{
    QSqlQuery last(QSqlDatabase::database(m_connection, false));
    if (!last.exec(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM \"%1\"").arg(table)) || !last.next())
        return -1;
    return last.value(0).toLongLong();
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
    QSqlQuery uses(QSqlDatabase::database(m_connection, false));
    uses.prepare(QStringLiteral("SELECT rowid FROM UtilizacaoPassaporte WHERE rowid > ? ORDER BY rowid"));
    uses.addBindValue(m_lastPassportUse);
    if (!uses.exec())
        return rows;
    while (uses.next()) {
        m_lastPassportUse = uses.value(0).toLongLong();
        ++rows.releases;
    }
    return rows;
}

// "ACESSO DE ALUNO", "ACESSO DE USUÁRIO : …" and another unit's member's "REG AC …" release;
// "ACESSO DE ALUNO BARRADO …" does not.
bool HistoryWatch::releasing(const QString &action)
{
    const QString upper = action.toUpper();
    return (upper.startsWith(QStringLiteral("ACESSO DE")) && !upper.contains(QStringLiteral("BARRADO")))
           || upper.startsWith(QStringLiteral("REG AC "));
}

bool HistoryWatch::dayPassportUsed(const QString &pin, const QDate &today) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT 1 FROM passaporte_venda_fitness p JOIN acesso a ON a.\"código\" = p.codaluno "
                                 "WHERE a.Tipo = 'ALUNO' AND a.senha = ? AND p.Tipo <> 0 AND p.strDataUltAcesso = ?"));
    query.addBindValue(pin);
    query.addBindValue(today.toString(QStringLiteral("yyyyMMdd")));
    return query.exec() && query.next();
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
    query.prepare(QStringLiteral(
        "SELECT coalesce(sum(n - 1), 0) FROM (SELECT count(*) AS n FROM \"HISTÓRICO\" "
        "WHERE rowid > ? AND (\"ação\" LIKE 'ACESSO DE%' AND \"ação\" NOT LIKE '%BARRADO%' OR \"ação\" LIKE 'REG AC %') GROUP BY Aluno, Personal, \"usuário\", Data, Hora, \"ação\")"));
    query.addBindValue(m_firstRow);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace scenarios
