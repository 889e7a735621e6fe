/*
 * Reads, over a read-only connection, what the station wrote to the history and passport-use
 * tables after the watch first opened. RowCursor keeps the highest row number taken and the
 * skipped numbers below it, each with the time it was first seen missing. take() asks again from
 * just below the oldest gap still awaited, and lets each row through only once, even when a
 * transaction commits lower numbers late. take() turns new history rows into per-member rows,
 * judging each action against the member's previous one. The other queries count again from the
 * first row number for the runner's checks.
 */
#include "HistoryWatch.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace scenarios {

qint64 RowCursor::from()
{
    // For example, with m_last at 10 and 7 missing for less than MissingWaitMs, this returns 6, so
    // a query with "rowid > 6" sees row 7 if it has arrived.
    qint64 lowest = m_last;
    for (auto it = m_missing.begin(); it != m_missing.end();) {
        if (m_clock.elapsed() - it.value() > MissingWaitMs) {
            it = m_missing.erase(it); // a write rolled back: its key never comes
        } else {
            lowest = std::min(lowest, it.key() - 1);
            ++it;
        }
    }
    return lowest;
}

bool RowCursor::take(qint64 key)
{
    // A number at or below m_last passes only when it was awaited, and it is then no longer
    // awaited; a row read a second time is refused here.
    if (key <= m_last)
        return m_missing.remove(key) > 0;
    if (!m_clock.isValid())
        m_clock.start();
    // With m_last at 10 and key 13, rows 11 and 12 become awaited from now, and m_last becomes 13.
    for (qint64 passed = m_last + 1; passed < key; ++passed)
        m_missing.insert(passed, m_clock.elapsed());
    m_last = key;
    return true;
}

HistoryWatch::HistoryWatch(const GymDatabase &gym) : m_gym(gym), m_connection(QStringLiteral("history-watch"))
{
    // The connection is only registered here; open() has to succeed before any query.
    m_gym.addConnection(m_connection, GymDatabase::Use::Watch);
}

HistoryWatch::~HistoryWatch()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool HistoryWatch::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!m_gym.open(db))
        return false;
    // The starting rows are read only once. A reopen after a lost connection keeps both cursors,
    // so no row is reported twice and the baseline does not move.
    if (m_firstRow >= 0)
        return true;
    // If this read fails, m_firstRow stays below zero and the next open reads the starting rows
    // again.
    m_firstRow = lastRowOf(QStringLiteral("HISTÓRICO"));
    m_rows.start(m_firstRow);
    m_passportUses.start(lastRowOf(QStringLiteral("UtilizacaoPassaporte")));
    return m_rows.last() >= 0 && m_passportUses.last() >= 0;
}

qint64 HistoryWatch::lastRowOf(const QString &table) const
{
    // max gives 0 for an empty table, so -1 means only that the query failed.
    QSqlQuery last = prepared(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM \"%1\"").arg(table));
    if (!last.exec() || !last.next())
        return -1;
    return last.value(0).toLongLong();
}

QList<HistoryWatch::Row> HistoryWatch::take()
{
    QList<Row> rows;
    QSqlQuery query =
        prepared(QStringLiteral("SELECT rowid, \"ação\", CAST(Aluno AS INTEGER) FROM \"HISTÓRICO\" WHERE rowid > ? "
                                "ORDER BY rowid"));
    // Asking from the cursor's lowest awaited point reads again the rows already taken; the take()
    // below skips them.
    query.addBindValue(m_rows.from());
    if (!query.exec())
        return rows;
    while (query.next()) {
        if (!m_rows.take(query.value(0).toLongLong()))
            continue;
        const qint64 member = query.value(2).toLongLong();
        const QString action = query.value(1).toString();
        // The member's previous action, kept across calls, decides whether this row counts as a
        // release; it is updated after the row is judged.
        QString &previous = m_lastActionOf[member];
        rows.append({member, recordsRelease(action, previous),
                     action.compare(QStringLiteral("Acesso LIVRE"), Qt::CaseInsensitive) == 0});
        previous = action;
    }
    QSqlQuery uses =
        prepared(QStringLiteral("SELECT u.rowid, p.codaluno FROM UtilizacaoPassaporte u LEFT JOIN "
                                "passaporte_venda_fitness p ON p.chave = u.ChaveVendaPassaporte WHERE u.rowid > ? "
                                "ORDER BY u.rowid"));
    uses.addBindValue(m_passportUses.from());
    // If this query fails, the history rows already read are still returned. The passport cursor
    // did not move, so its rows come on a later call.
    if (!uses.exec())
        return rows;
    while (uses.next()) {
        if (!m_passportUses.take(uses.value(0).toLongLong()))
            continue;
        // Each passport use counts as a release. When no sale matches, the LEFT JOIN gives a null
        // code, which becomes member 0.
        rows.append({uses.value(1).toLongLong(), true});
    }
    return rows;
}

// "ACESSO DE ALUNO", "ACESSO DE USUÁRIO : …" and another unit's member's "REG AC …" release;
// "ACESSO DE ALUNO BARRADO …" does not.
bool HistoryWatch::releasing(const QString &action)
{
    // "Acesso de aluno" passes, "ACESSO DE ALUNO BARRADO" fails, and "REG AC 12" passes.
    const QString upper = action.toUpper();
    // A staff user's release writes "Acesso" alone.
    return (upper.startsWith(QStringLiteral("ACESSO DE")) && !upper.contains(QStringLiteral("BARRADO")))
           || upper.startsWith(QStringLiteral("REG AC ")) || upper == QStringLiteral("ACESSO");
}

bool HistoryWatch::recordsRelease(const QString &action, const QString &previousAction)
{
    const QString previous = previousAction.toUpper();
    // A release row that follows the member's "{GYMPASS} " or "{TOTALPASS} " line is not counted
    // as a new release, since it goes with that partner line.
    return releasing(action) && !previous.startsWith(QStringLiteral("{GYMPASS} "))
           && !previous.startsWith(QStringLiteral("{TOTALPASS} "));
}

bool HistoryWatch::dayPassportUsed(const QString &pin, const QDate &today) const
{
    // The PIN leads through acesso to the member. A day passport counts as used today when its
    // last-access text equals today as yyyyMMdd.
    QSqlQuery query =
        prepared(QStringLiteral("SELECT 1 FROM passaporte_venda_fitness p JOIN acesso a ON a.\"código\" = p.codaluno "
                                "WHERE a.Tipo = 'ALUNO' AND a.senha = ? AND p.Tipo <> 0 AND p.strDataUltAcesso = ?"));
    query.addBindValue(pin);
    query.addBindValue(today.toString(QStringLiteral("yyyyMMdd")));
    return query.exec() && query.next();
}

QString HistoryWatch::integrityCheck() const
{
    if (m_gym.onServer())
        return serverCheck();
    // SQLite's first result row reads "ok" when the file is sound; otherwise it gives the first
    // problem found.
    QSqlQuery query = prepared(QStringLiteral("PRAGMA integrity_check"));
    if (!query.exec() || !query.next())
        return QStringLiteral("integrity_check could not run");
    return query.value(0).toString();
}

// The tables the day writes, as the server checks them: "ok", else what it found.
QString HistoryWatch::serverCheck() const
{
    QSqlQuery query = prepared(QStringLiteral("CHECK TABLE \"HISTÓRICO\", UtilizacaoPassaporte, alunos, acesso"));
    if (!query.exec())
        return QStringLiteral("CHECK TABLE could not run");
    QStringList found;
    while (query.next()) {
        // The fourth column of CHECK TABLE is the message text, which reads "OK" for a sound
        // table; every other message is collected with its table's name.
        if (query.value(3).toString() != QLatin1String("OK"))
            found << query.value(0).toString() + QStringLiteral(": ") + query.value(3).toString();
    }
    return found.isEmpty() ? QStringLiteral("ok") : found.join(QStringLiteral("; "));
}

QSqlQuery HistoryWatch::prepared(const QString &statement) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(m_gym.sql(statement));
    return query;
}

int HistoryWatch::doubledRows() const
{
    QSqlQuery query =
        prepared(QStringLiteral("SELECT Aluno, Personal, \"usuário\", Data, Hora, \"ação\" FROM \"HISTÓRICO\" "
                                "WHERE rowid > ? ORDER BY rowid"));
    query.addBindValue(m_firstRow);
    if (!query.exec())
        return -1;
    // Counts release rows that repeat an earlier one in member, staff, user, date, time and
    // action. Three equal rows give 2. -1 means the query failed. This keeps its own previous
    // actions, apart from those of take().
    QSet<QStringList> seen;
    QHash<QString, QString> previousOf; // the last action of each member
    int doubled = 0;
    while (query.next()) {
        const QString action = query.value(5).toString();
        QString &previous = previousOf[query.value(0).toString()];
        if (recordsRelease(action, previous)) {
            const QStringList row = {query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                     query.value(3).toString(), query.value(4).toString(), action};
            if (seen.contains(row))
                ++doubled;
            seen.insert(row);
        }
        previous = action;
    }
    return doubled;
}

QStringList HistoryWatch::actionsOf(qint64 member) const
{
    QSqlQuery query =
        prepared(QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" WHERE rowid > ? AND CAST(Aluno AS INTEGER) = ? "
                                "ORDER BY rowid"));
    query.addBindValue(m_firstRow);
    query.addBindValue(member);
    QStringList actions;
    // A failed query gives an empty list, the same as a member with no actions.
    if (query.exec()) {
        while (query.next())
            actions << query.value(0).toString();
    }
    return actions;
}

int HistoryWatch::partnerPassesOf(qint64 member, const QDate &day) const
{
    QSqlQuery query = prepared(QStringLiteral("SELECT count(*) FROM FreePassUso WHERE codaluno = ? AND Data = ? "
                                              "AND GymPass <> 0"));
    query.addBindValue(member);
    query.addBindValue(day.toString(Qt::ISODate));
    // -1 means the query failed, as distinct from a count of 0. The day is compared as yyyy-MM-dd,
    // and only rows with GymPass set are counted.
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace scenarios
