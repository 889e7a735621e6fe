/*
 * Checks, after a day of admissions, that every moved last-access stamp and every growth in member
 * points matches a record the day wrote. before() snapshots stamps, points and the highest row
 * keys of the history and passport-use tables. after() reads only rows above those keys and groups
 * their moments by person. It then compares each changed stamp and each points change against
 * those moments, keeping counts that summary() and summaryOf() report.
 */
#include "Ledger.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace scenarios {

namespace {

// A stamp matches a record whose moment is at most this many seconds away on either side. A stamp
// at 08:30:05 matches a row at 08:30:12 (7 s) but not one at 08:30:16 (11 s).
constexpr qint64 StampToRowSeconds = 10;

QDateTime stampTime(const QString &stamp)
{
    // The stamp's first eight characters are read as yyyyMMdd and the next six as HHmmss, both as
    // UTC, like the record moments they are compared with.
    return QDateTime(QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd")),
                     QTime::fromString(stamp.mid(8, 6), QStringLiteral("HHmmss")), Qt::UTC);
}

} // namespace

bool Ledger::before(const QString &today)
{
    m_today = today;
    m_stamps = stamps();
    m_points = points();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // UNION ALL keeps both maxima even when they are equal; a plain UNION would merge them into
    // one row and leave m_lastUse unread.
    if (query.exec(m_gym.sql(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM \"HISTÓRICO\" UNION ALL "
                                            "SELECT coalesce(max(rowid), 0) FROM UtilizacaoPassaporte")))
        && query.next()) {
        m_lastRow = query.value(0).toLongLong();
        if (query.next())
            m_lastUse = query.value(0).toLongLong();
    }
    // False when no points could be read or when either key is still -1 because the rowid query
    // failed or gave too few rows.
    return !m_points.isEmpty() && m_lastRow >= 0 && m_lastUse >= 0;
}

QStringList Ledger::after(const QSet<qint64> &skipped)
{
    QStringList wrong;
    // The day's history rows by person and moment.
    QHash<Person, QList<QDateTime>> rows;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(m_gym.sql(QStringLiteral("SELECT Aluno, Personal, Data, Hora FROM \"HISTÓRICO\" WHERE rowid > ?")));
    query.addBindValue(m_lastRow);
    if (!query.exec())
        return {QStringLiteral("cannot read the day's history rows")};
    while (query.next()) {
        const QDateTime at = QDateTime(QDate::fromString(query.value(2).toString(), Qt::ISODate),
                                       QTime::fromString(query.value(3).toString(), Qt::ISODate), Qt::UTC);
        // A history row can name both a member and a trainer; each nonzero code gets the moment
        // under its own kind.
        if (const qint64 member = query.value(0).toLongLong())
            rows[{QStringLiteral("ALUNO"), member}] << at;
        if (const qint64 trainer = query.value(1).toLongLong())
            rows[{QStringLiteral("PERSONAL"), trainer}] << at;
    }
    QSqlQuery uses(QSqlDatabase::database(m_connection, false));
    uses.prepare(m_gym.sql(QStringLiteral("SELECT p.codaluno, u.Data, u.Hora FROM UtilizacaoPassaporte u JOIN "
                                          "passaporte_venda_fitness p ON p.chave = u.ChaveVendaPassaporte "
                                          "WHERE u.rowid > ?")));
    uses.addBindValue(m_lastUse);
    if (!uses.exec())
        return {QStringLiteral("cannot read the day's passport uses")};
    // A passport use counts as a member's record, keyed by the member code of the sale it joins
    // to.
    while (uses.next())
        rows[{QStringLiteral("ALUNO"), uses.value(0).toLongLong()}]
            << QDateTime(QDate::fromString(uses.value(1).toString(), Qt::ISODate),
                         QTime::fromString(uses.value(2).toString(), Qt::ISODate), Qt::UTC);
    const QHash<Person, QString> now = stamps();
    QSet<qint64> firstOfDay; // members whose first stamp of the day the day wrote
    m_movedStamps = 0;
    for (auto it = now.begin(); it != now.end(); ++it) {
        const QString before = m_stamps.value(it.key());
        if (it.value() == before)
            continue;
        ++m_movedStamps;
        if (it.key().first == QLatin1String("ALUNO"))
            m_stampedMembers.insert(it.key().second);
        // The day's first stamp is one whose earlier value did not start with today's date,
        // including a member with no earlier stamp at all.
        if (it.key().first == QLatin1String("ALUNO") && !before.startsWith(m_today))
            firstOfDay.insert(it.key().second);
        // A skipped person is still counted as moved but is not checked against the records.
        if (skipped.contains(it.key().second))
            continue;
        const QDateTime stamp = stampTime(it.value());
        const QList<QDateTime> moments = rows.value(it.key());
        if (std::none_of(moments.begin(), moments.end(), [&stamp](const QDateTime &at) {
                return std::abs(at.secsTo(stamp)) <= StampToRowSeconds;
            }))
            wrong << QStringLiteral("%1 %2: last access stamped %3 with no history row then (its rows of the day: %4)")
                         .arg(it.key().first)
                         .arg(it.key().second)
                         .arg(it.value())
                         .arg(moments.size());
    }
    const QHash<qint64, qint64> pointsNow = points();
    m_pointsCredited = 0;
    for (auto it = pointsNow.begin(); it != pointsNow.end(); ++it) {
        // A member missing from the first snapshot is taken as having had 0 points.
        const qint64 grown = it.value() - m_points.value(it.key());
        m_pointsCredited += grown;
        m_pointsGrown.insert(it.key(), grown);
        const bool recorded = rows.contains({QStringLiteral("ALUNO"), it.key()});
        // Points are due only for a member whose stamp first reached today here and who has a
        // record. Going from 21 to 28 with both gives 7 = due. A member already stamped earlier
        // today owes 0, so any growth is reported.
        const qint64 due = firstOfDay.contains(it.key()) && recorded ? PointsPerDay : 0;
        if (grown != due && !skipped.contains(it.key()))
            wrong << QStringLiteral("member %1: points grew by %2, the day's first recorded stamp gives %3")
                         .arg(it.key())
                         .arg(grown)
                         .arg(due);
    }
    return wrong;
}

QString Ledger::summary() const
{
    return QStringLiteral("stamps moved %1, points credited %2").arg(m_movedStamps).arg(m_pointsCredited);
}

QString Ledger::summaryOf(const QSet<qint64> &members) const
{
    int stamped = 0;
    qint64 credited = 0;
    for (const qint64 member : members) {
        stamped += m_stampedMembers.contains(member) ? 1 : 0;
        credited += m_pointsGrown.value(member);
    }
    return QStringLiteral("stamps moved %1, points credited %2").arg(stamped).arg(credited);
}

QHash<Ledger::Person, QString> Ledger::stamps() const
{
    QHash<Person, QString> values;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // Grouping on the upper-cased kind merges spellings such as "aluno" and "ALUNO". max() keeps
    // the latest stamp, since fixed-width yyyyMMddHHmmss text sorts in time order.
    if (!query.exec(m_gym.sql(QStringLiteral("SELECT upper(TipoPessoa), Codigo, max(dataHoraUltAcesso) FROM LogAcesso "
                                             "GROUP BY upper(TipoPessoa), Codigo"))))
        return values;
    while (query.next())
        values.insert({query.value(0).toString(), query.value(1).toLongLong()}, query.value(2).toString());
    return values;
}

QHash<qint64, qint64> Ledger::points() const
{
    QHash<qint64, qint64> values;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // A null PtosAcesso reads as 0; a failed query gives an empty hash, which makes before()
    // return false.
    if (!query.exec(m_gym.sql(QStringLiteral("SELECT Codigo, coalesce(PtosAcesso, 0) FROM alunos"))))
        return values;
    while (query.next())
        values.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    return values;
}

} // namespace scenarios
