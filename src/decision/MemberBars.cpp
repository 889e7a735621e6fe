/*
 * Finds the first pessoasbarradas row that still bars the person and turns it into a denial. Each
 * ALUNO row for the code is tested by a filter. A row is skipped when its leave exception applies,
 * which happens on the member path only, or when it is a DCC bar still inside its waiting days.
 * The member and visitor stages differ only in the leave exception and in the order of the denial.
 */
#include "decision/MemberBars.h"

#include "core/Clock.h"
#include "core/database/SqlDialect.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace decision {

namespace {

const QString DccPrefix = QStringLiteral("BLOQUEADO POR DCC [");
const QString BarredHistory = QStringLiteral("Aluno barrado incondicionalmente");

bool validLeave(qint64 codigo)
{
    // A leave counts only when its valido flag reads true and its data_lic is after today; a leave
    // dated today does not count.
    return !TableRow::firstOf(QStringLiteral("SELECT 1 FROM LogLicenca WHERE codaluno = ? AND ")
                                  + core::sql::whereTrue(QStringLiteral("valido"))
                                  + QStringLiteral(" AND data_lic > ? LIMIT 1"),
                              {codigo, core::sql::date(core::Clock::today())})
                .isEmpty();
}

bool leaveLifts(const TableRow &bar, qint64 codigo)
{
    // Only rows whose licenca flag reads true can be lifted, and only when the member has such a
    // valid leave.
    return core::sql::readsTrue(bar.value(QStringLiteral("licenca"))) && validLeave(codigo);
}

// A DCC bar waits while its Data plus the configured days is later than the start of today.
// Without a Data it never waits.
bool dccBarWaits(const TableRow &bar)
{
    // The reason is upper-cased and trimmed before the prefix test, so lower case or leading
    // spaces do not keep a DCC bar from being recognised.
    if (!bar.text(QStringLiteral("motivo")).toUpper().trimmed().startsWith(DccPrefix))
        return false;
    const QDateTime written = bar.moment(QStringLiteral("Data"));
    if (!written.isValid())
        return false;
    // Example: with BloqueioDiasDCC at 5, a Data 3 days ago plus 5 lands after the start of today,
    // so the bar waits. A Data 6 days ago lands before it, so the bar takes effect. With 0, any
    // Data before today bars.
    return written.addDays(LeBloqueioDiasDCC()) > calendarMoment(core::Clock::today());
}

TableRow barringRow(qint64 codigo, bool leaveException)
{
    return TableRow::first(QStringLiteral("pessoasbarradas"), QStringLiteral("tipo = 'ALUNO' AND \"código\" = ?"),
                           {codigo}, [codigo, leaveException](const TableRow &bar) {
                               // Both tests run for every row. The DCC setting is queried again
                               // each time a row with the DCC prefix and a Data is tested.
                               const bool lifted = leaveException && leaveLifts(bar, codigo);
                               const bool waits = dccBarWaits(bar);
                               return !lifted && !waits;
                           });
}

Denial barDenial(DecisionRun &run, const TableRow &bar)
{
    const QString nome = run.personName();
    // The display carries the row's own reason, "BI: " followed by the motivo in upper case.
    const QString display = QStringLiteral("BI: ") + bar.text(QStringLiteral("motivo")).toUpper();
    return {run.memberHistory(BarredHistory), BarredHistory + QStringLiteral(" : ") + nome, display,
            display + CrLf + nome, TextoNegacao(QStringLiteral("BI"), nome)};
}

} // namespace

qint16 LeBloqueioDiasDCC()
{
    try {
        // A failed read, an empty table, a value that is not a number and a value outside the
        // 16-bit range all give 0. A DCC bar then takes effect as soon as its Data is before
        // today.
        const TableRow row = TableRow::firstOf(QStringLiteral("SELECT BloqueioDiasDCC FROM \"configurações_2\""), {});
        if (row.isEmpty())
            return 0;
        bool ok = false;
        // The text is parsed in the C locale, so the decimal separator is a dot, and it is rounded
        // to a whole number; for example, "2.6" gives 3.
        const double days =
            std::nearbyint(QLocale::c().toDouble(row.text(QStringLiteral("BloqueioDiasDCC")).trimmed(), &ok));
        if (!ok || days < std::numeric_limits<qint16>::min() || days > std::numeric_limits<qint16>::max())
            return 0;
        return static_cast<qint16>(days);
    } catch (const std::exception &) {
        return 0;
    }
}

StageResult VerificaBloqueiosAluno(DecisionRun &run)
{
    run.statusText(QStringLiteral("Verificando bloqueios, aguarde..."));
    const TableRow bar = barringRow(run.personCode(), true);
    if (bar.isEmpty())
        return StageResult::Next;
    run.deny(barDenial(run, bar));
    return StageResult::Ended;
}

StageResult VerificaBloqueiosVisitante(DecisionRun &run)
{
    const TableRow bar = barringRow(run.personCode(), false);
    if (bar.isEmpty())
        return StageResult::Next;
    Denial denial = barDenial(run, bar);
    // The visitor denial differs from the member one only in this order.
    denial.order = DenialOrder::DisplayFirst;
    run.deny(denial);
    return StageResult::Ended;
}

} // namespace decision
