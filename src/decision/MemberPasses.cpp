/*
 * Reads a member's FreePassUso rows once per decision and answers the pass rules from that read.
 * When the table has every condition column, one statement returns, for each row, five flags
 * worked out by the database and then the row's own columns. The flags become Pass fields and the
 * remaining columns become a read-only TableRow. A server claim can wrap the statement in a
 * one-row table, so its answer comes back in the same round trip. Without those columns m_passes
 * stays empty, and each accessor runs its own query.
 */
#include "decision/MemberPasses.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/SqlDialect.h"

#include <QSqlRecord>
#include <algorithm>

namespace decision {

namespace {

const QString Table = QStringLiteral("FreePassUso");
// What the rules' conditions read: a database without one of them gets the rules' own queries.
const QStringList ConditionColumns = {QStringLiteral("codaluno"),     QStringLiteral("Data"),
                                      QStringLiteral("DataValidade"), QStringLiteral("GymPass"),
                                      QStringLiteral("TotalPass"),    QStringLiteral("chave")};
// What the rules read of a row they take.
const QStringList RowColumns = {QStringLiteral("HorarioValidadeDeAte"), QStringLiteral("DescrFreePass")};
// This must match the flags in the select list built in read: Data = ?, GymPass, TotalPass, the
// free-pass test and DataValidade >= ?. read strips this many columns, plus the claim's, before
// keeping the rest as the row.
constexpr int ConditionCount = 5; // the conditions judged on each row, before the row's columns

QVariant today()
{
    return core::sql::date(core::Clock::today());
}

// This is the SQL form of MemberPasses::takes, used by the per-rule query on a database without
// the condition columns.
QString checkinCondition(MemberPasses::Checkin checkin)
{
    const QString gymPass = core::sql::whereTrue(QStringLiteral("GymPass"));
    const QString totalPass = core::sql::whereTrue(QStringLiteral("TotalPass"));
    switch (checkin) {
    case MemberPasses::Checkin::GympassOnly:
        return gymPass + QStringLiteral(" AND ") + core::sql::whereFalse(QStringLiteral("TotalPass"));
    case MemberPasses::Checkin::Gympass:
        return gymPass;
    case MemberPasses::Checkin::TotalPass:
        break;
    }
    return totalPass;
}

QString freePassCondition()
{
    return core::sql::whereFalse(QStringLiteral("GymPass"));
}

} // namespace

MemberPasses MemberPasses::read(qint64 codaluno)
{
    return read(codaluno, nullptr, nullptr);
}

MemberPasses MemberPasses::read(qint64 codaluno, const core::MemberClaims::ServerTaking &claim, QVariant *answer)
{
    return read(codaluno, &claim, answer);
}

// With a claim the passes are joined to a one-row table that takes it, which the server reads
// first: a member without passes reads one row, of the claim alone.
MemberPasses MemberPasses::read(qint64 codaluno, const core::MemberClaims::ServerTaking *claim, QVariant *answer)
{
    MemberPasses passes;
    passes.m_codaluno = codaluno;
    // A missing condition column leaves m_passes empty, which sends every accessor to its own
    // query.
    if (!core::Database::hasColumns(Table, ConditionColumns))
        return passes;
    QString rowColumns;
    // Each optional row column is selected only when the table has it, so a rule that reads a
    // missing column fails when it reads it, not here.
    for (const QString &column : RowColumns) {
        if (core::Database::hasColumns(Table, {column}))
            rowColumns += QStringLiteral(", ") + column;
    }
    const QVariant day = today();
    // The five select items come in the order the Pass fields are read back. The fourth item joins
    // the free-pass test with Data <= ? AND DataValidade >= ?.
    const QString conditions =
        QStringLiteral("Data = ?, %1, %2, %3 AND Data <= ? AND DataValidade >= ?, DataValidade >= ?%4")
            .arg(core::sql::whereTrue(QStringLiteral("GymPass")), core::sql::whereTrue(QStringLiteral("TotalPass")),
                 freePassCondition(), rowColumns);
    // Only rows dated today or still valid today or later are read, which covers every flag the
    // rules ask about.
    const QString ofTheMember = QStringLiteral("codaluno = ? AND (Data = ? OR DataValidade >= ?)");
    QString sql = QStringLiteral("SELECT %1 FROM FreePassUso WHERE %2 ORDER BY chave").arg(conditions, ofTheMember);
    // The values follow the placeholders: four days for the select-list conditions, then codaluno
    // and two days for the WHERE.
    QVariantList values = {day, day, day, day, codaluno, day, day};
    int leading = 0; // the claim's columns before the conditions
    if (claim) {
        // The claim's expression is the only column of a one-row derived table, and FreePassUso is
        // LEFT JOINed to it with the member's filter in the ON clause. The claim's row therefore
        // comes back even for a member with no passes.
        sql = QStringLiteral("SELECT station_claim, chave IS NOT NULL, %1 FROM (SELECT %2 AS station_claim) AS claimed "
                             "LEFT JOIN FreePassUso ON %3 ORDER BY chave")
                  .arg(conditions, claim->expression, ofTheMember);
        // The claim's value is bound at index 4: in the statement text the derived table comes
        // after the four condition placeholders and before those of the ON clause.
        values.insert(4, claim->value);
        // Two columns come first: the claim's answer and whether a pass row was joined.
        leading = 2;
    }
    QList<Pass> read;
    core::forEachRow(sql, values, [&](const QSqlQuery &query) {
        if (claim) {
            *answer = query.value(0);
            if (!core::sql::readsTrue(query.value(1)))
                return true;
        }
        Pass pass;
        pass.ofToday = core::sql::readsTrue(query.value(leading + 0));
        pass.gymPass = core::sql::readsTrue(query.value(leading + 1));
        pass.totalPass = core::sql::readsTrue(query.value(leading + 2));
        pass.freePassToday = core::sql::readsTrue(query.value(leading + 3));
        pass.validToday = core::sql::readsTrue(query.value(leading + 4));
        QSqlRecord columns = query.record();
        // Removing column 0 again and again drops the claim and flag columns, leaving only the
        // optional row columns the table has.
        for (int i = 0; i < leading + ConditionCount; ++i)
            columns.remove(0);
        pass.row = TableRow::readOnly(columns);
        read.append(pass);
        return true;
    });
    passes.m_passes = read;
    return passes;
}

bool MemberPasses::validTodayOf(qint64 codaluno)
{
    // An invalid value means that no row matched.
    return core::queryValue(
               QStringLiteral("SELECT 1 FROM FreePassUso WHERE codaluno = ? AND DataValidade >= ? LIMIT 1"),
               {codaluno, today()})
        .isValid();
}

bool MemberPasses::takes(Checkin checkin, const Pass &pass)
{
    switch (checkin) {
    case Checkin::GympassOnly:
        return pass.gymPass && !pass.totalPass;
    case Checkin::Gympass:
        return pass.gymPass;
    case Checkin::TotalPass:
        break;
    }
    return pass.totalPass;
}

TableRow MemberPasses::newestOfToday(Checkin checkin) const
{
    // Without a shared read, the rule's own query takes the highest chave among today's matching
    // check-ins.
    if (!m_passes) {
        return TableRow::firstOf(
            QStringLiteral(
                "SELECT * FROM FreePassUso WHERE %1 AND codaluno = ? AND Data = ? ORDER BY chave DESC LIMIT 1")
                .arg(checkinCondition(checkin)),
            {m_codaluno, today()});
    }
    // Searching from the end of the key-ordered list finds the newest pass, the same one the DESC
    // query picks.
    const auto pass = std::find_if(m_passes->crbegin(), m_passes->crend(),
                                   [checkin](const Pass &p) { return p.ofToday && takes(checkin, p); });
    return pass == m_passes->crend() ? TableRow() : pass->row;
}

TableRow MemberPasses::freePassOfToday() const
{
    if (!m_passes) {
        const QVariant day = today();
        return TableRow::firstOf(
            QStringLiteral(
                "SELECT * FROM FreePassUso WHERE %1 AND codaluno = ? AND Data <= ? AND DataValidade >= ? LIMIT 1")
                .arg(freePassCondition()),
            {m_codaluno, day, day});
    }
    // Here the search runs from the start of the key-ordered list, so the lowest key among the
    // free passes covering today is taken.
    const auto pass = std::find_if(m_passes->cbegin(), m_passes->cend(), [](const Pass &p) { return p.freePassToday; });
    return pass == m_passes->cend() ? TableRow() : pass->row;
}

bool MemberPasses::anyValidToday() const
{
    if (!m_passes)
        return validTodayOf(m_codaluno);
    return std::any_of(m_passes->cbegin(), m_passes->cend(), [](const Pass &p) { return p.validToday; });
}

} // namespace decision
