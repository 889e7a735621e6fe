/*
 * Snapshots the decision's counters and the last rowids of the passport uses and the history with
 * before(), then after() compares how each counter grew with the rows added past those rowids.
 * before() has to run and return true first, since after() binds the rowids it saved. Every read
 * goes through counts(), which runs the statement as the gym database's sql() turns it, on the
 * connection named at construction.
 */
#include "CounterRecount.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace scenarios {

namespace {

const QString VisitorRelease = QStringLiteral("ACESSO DE ALUNO COMO VISITANTE");
// The releases that count an access after expiry when the enrolment is within its grace.
const QString MemberReleases = QStringLiteral("'ACESSO DE ALUNO', 'ACESSO DE ALUNO POR TURMA'");

} // namespace

bool CounterRecount::before()
{
    m_credits = passportCredits();
    m_visits = visits();
    m_afterExpiry = accessesAfterExpiry();
    // Keys 0 and 1 tell the two rowids apart; a key missing because the query failed leaves -1,
    // which makes before() return false.
    const QHash<qint64, qint64> last =
        counts(QStringLiteral("SELECT 0, coalesce(max(rowid), 0) FROM UtilizacaoPassaporte UNION ALL "
                              "SELECT 1, coalesce(max(rowid), 0) FROM \"HISTÓRICO\""));
    m_lastUse = last.value(0, -1);
    m_lastRow = last.value(1, -1);
    // False also when a counter table has no rows or its query failed, since counts() then gives
    // an empty hash.
    return !m_credits.isEmpty() && !m_visits.isEmpty() && !m_afterExpiry.isEmpty() && m_lastUse >= 0 && m_lastRow >= 0;
}

QStringList CounterRecount::after() const
{
    QStringList wrong;
    const QHash<qint64, qint64> uses =
        counts(QStringLiteral("SELECT ChaveVendaPassaporte, count(*) FROM UtilizacaoPassaporte WHERE rowid > ? "
                              "GROUP BY ChaveVendaPassaporte"),
               m_lastUse);
    const QHash<qint64, qint64> credits = passportCredits();
    for (auto it = credits.begin(); it != credits.end(); ++it) {
        // A passport absent before counts from zero: 3 credits before and 5 now gives 2, which
        // needs 2 use rows past m_lastUse.
        const qint64 spent = it.value() - m_credits.value(it.key());
        if (spent != uses.value(it.key()))
            wrong << QStringLiteral("passport %1: %2 credits used, %3 uses recorded")
                         .arg(it.key())
                         .arg(spent)
                         .arg(uses.value(it.key()));
    }
    // Aluno is cast so the keys compare with the integer codes read from alunos; the visitor
    // release is matched exactly as written.
    const QHash<qint64, qint64> visitorReleases = counts(
        QStringLiteral("SELECT CAST(Aluno AS INTEGER), count(*) FROM \"HISTÓRICO\" WHERE rowid > ? AND \"ação\" = '%1' "
                       "GROUP BY Aluno")
            .arg(VisitorRelease),
        m_lastRow);
    const QHash<qint64, qint64> now = visits();
    for (auto it = now.begin(); it != now.end(); ++it) {
        // Members absent before count from zero, and a member whose visits did not grow needs no
        // visitor release at all.
        const qint64 grown = it.value() - m_visits.value(it.key(), 0);
        if (grown != visitorReleases.value(it.key()))
            wrong << QStringLiteral("member %1: %2 visits counted, %3 visitor releases recorded")
                         .arg(it.key())
                         .arg(grown)
                         .arg(visitorReleases.value(it.key()));
    }
    return wrong << recountAccessesAfterExpiry();
}

QStringList CounterRecount::recountAccessesAfterExpiry() const
{
    QStringList wrong;
    // upper() lets any letter case of the member releases match the upper-case names in
    // MemberReleases.
    const QHash<qint64, qint64> releases = counts(
        QStringLiteral(
            "SELECT CAST(Aluno AS INTEGER), count(*) FROM \"HISTÓRICO\" WHERE rowid > ? AND upper(\"ação\") IN (%1) "
            "GROUP BY Aluno")
            .arg(MemberReleases),
        m_lastRow);
    const QHash<qint64, qint64> mirrored =
        counts(QStringLiteral("SELECT Codigo, coalesce(NroAcessoAutomaticosAposVenc, 0) FROM alunos"));
    const QHash<qint64, qint64> now = accessesAfterExpiry();
    for (auto it = now.begin(); it != now.end(); ++it) {
        const qint64 grown = it.value() - m_afterExpiry.value(it.key(), 0);
        // An unchanged count is accepted without looking at releases, as an enrolment out of its
        // grace all day counts none of them; the mirror is then not checked either.
        if (grown == 0)
            continue;
        if (grown != releases.value(it.key()))
            wrong << QStringLiteral("member %1: %2 accesses after expiry counted, %3 releases recorded")
                         .arg(it.key())
                         .arg(grown)
                         .arg(releases.value(it.key()));
        // The mirror is compared with the whole count now, not with its growth.
        if (mirrored.value(it.key()) != it.value())
            wrong << QStringLiteral("member %1: %2 accesses after expiry, %3 in the member's mirror")
                         .arg(it.key())
                         .arg(it.value())
                         .arg(mirrored.value(it.key()));
    }
    return wrong;
}

QHash<qint64, qint64> CounterRecount::passportCredits() const
{
    return counts(QStringLiteral("SELECT chave, coalesce(creditosusados, 0) FROM passaporte_venda_fitness"));
}

QHash<qint64, qint64> CounterRecount::visits() const
{
    return counts(QStringLiteral("SELECT Codigo, coalesce(visitas, 0) FROM alunos"));
}

QHash<qint64, qint64> CounterRecount::accessesAfterExpiry() const
{
    return counts(QStringLiteral("SELECT \"código\", coalesce(\"AcessosApósVencMat\", 0) FROM acesso "
                                 "WHERE Tipo = 'ALUNO'"));
}

QHash<qint64, qint64> CounterRecount::counts(const QString &statement, qint64 since) const
{
    QHash<qint64, qint64> values;
    // The connection is looked up without being opened, so a closed one makes exec() fail and the
    // hash comes back empty.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(m_gym.sql(statement));
    // since -1 binds nothing, for statements without a placeholder.
    if (since >= 0)
        query.addBindValue(since);
    if (!query.exec())
        return values;
    while (query.next())
        values.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    return values;
}

} // namespace scenarios
