/*
 * Works out how many whole days a person's oldest pendency is old and weighs that age against the
 * TEMPOEXTRAPEND tolerance; diasPendenciaMaisAntiga reads the row, diasDesde counts from its Data,
 * and beyondTolerance judges the count.
 */
#include "decision/PendencyAge.h"

#include "core/Clock.h"
#include "decision/DecisionFailure.h"
#include "core/database/Database.h"
#include "decision/TableRow.h"

namespace decision {

std::optional<qint64> diasPendenciaMaisAntiga(qint64 codigo, const QString &tipo)
{
    const TableRow oldest = TableRow::first(
        QStringLiteral("pendência"), QStringLiteral("codigo = ? AND tipo = ? ORDER BY Data ASC"), {codigo, tipo});
    if (oldest.isEmpty())
        return std::nullopt;
    return diasDesde(oldest.value(QStringLiteral("Data")));
}

qint64 diasDesde(const QVariant &data)
{
    const QDate since = core::dateFromSql(data);
    if (!since.isValid())
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (pendência.Data)."));
    // A Data later than today gives a negative count.
    return since.daysTo(core::Clock::today());
}

bool beyondTolerance(qint64 days, const QVariant &tempoExtraPend)
{
    // Strictly greater: with a tolerance of 5, a pendency 5 days old passes and one 6 days old is
    // beyond.
    return !tempoExtraPend.isNull() && days > tempoExtraPend.toLongLong();
}

} // namespace decision
