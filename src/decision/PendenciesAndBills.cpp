#include "decision/PendenciesAndBills.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SqlDialect.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/PendencyAge.h"
#include "decision/Settings.h"

#include <QStringList>

namespace decision {

namespace {

const QString PendencyHistory = QStringLiteral("Aluno barrado por pendência");
const QString BillHistory = QStringLiteral("Aluno barrado por boleto vencido");

// The last due day that bars a bill: today minus the tolerance; none for a Null tolerance.
QDate billCutOff(const QVariant &tempoExtraPend)
{
    return tempoExtraPend.isNull() ? QDate() : core::Clock::today().addDays(-tempoExtraPend.toLongLong());
}

// The member's open bills (an unset flag counts as false) due on the cut-off day or before.
QString overdueBills()
{
    QStringList open;
    for (const char *settled : {"pago", "cancelado", "pagonobanco", "baixado", "substituido", "trocaporpendencia"})
        open.append(core::sql::whereFalse(QLatin1String(settled)));
    return QStringLiteral("SELECT chave FROM boletos WHERE %1 AND tipotitular = 'ALUNO' AND codigotitular = ? "
                          "AND date(vctooriginal) <= ?")
        .arg(open.join(QStringLiteral(" AND ")));
}

bool hasBills()
{
    return core::Database::hasColumns(
        QStringLiteral("boletos"),
        {QStringLiteral("chave"), QStringLiteral("pago"), QStringLiteral("cancelado"), QStringLiteral("pagonobanco"),
         QStringLiteral("baixado"), QStringLiteral("substituido"), QStringLiteral("trocaporpendencia"),
         QStringLiteral("tipotitular"), QStringLiteral("codigotitular"), QStringLiteral("vctooriginal")});
}

// What the two checks read of the member, in one statement: the Data of the oldest pendency
// (when there is one; it may be Null) and whether an overdue bill exists. A database without
// what the bills' query reads gets the pendency alone here, and the bills' query on its own at
// the bill check, so that the failure is that check's.
struct MemberDebts
{
    std::optional<QVariant> oldestPendency;
    std::optional<bool> overdueBill; // none: not read with the pendency
};

const QString OldestPendency =
    QStringLiteral("EXISTS (SELECT 1 FROM \"pendência\" WHERE codigo = ? AND tipo = 'ALUNO'), "
                   "(SELECT Data FROM \"pendência\" WHERE codigo = ? AND tipo = 'ALUNO' ORDER BY Data ASC LIMIT 1)");

MemberDebts memberDebts(qint64 codigo, const QDate &cutOff)
{
    const bool withBills = hasBills();
    QVariantList values{codigo, codigo};
    if (withBills)
        values << codigo << core::sql::date(cutOff);
    const QSqlRecord debts = *core::firstRecord(
        QStringLiteral("SELECT ") + OldestPendency
            + (withBills ? QStringLiteral(", EXISTS (%1)").arg(overdueBills()) : QString()),
        values);
    MemberDebts read;
    if (core::sql::readsTrue(debts.value(0)))
        read.oldestPendency = debts.value(1);
    if (withBills)
        read.overdueBill = core::sql::readsTrue(debts.value(2));
    return read;
}

bool hasOverdueBill(const MemberDebts &debts, qint64 codigo, const QDate &cutOff)
{
    if (debts.overdueBill)
        return *debts.overdueBill;
    return core::queryValue(overdueBills() + QStringLiteral(" LIMIT 1"), {codigo, core::sql::date(cutOff)}).isValid();
}

Denial pendencyDenial(DecisionRun &run, qint64 days)
{
    const QString nome = run.personName();
    const QString message = run.snapshot().MensagemBarradoPendencia;
    const QString age = QLatin1Char('P') + QString::number(days);
    const QString display = message + QStringLiteral(" (") + age + QLatin1Char(')');
    return {run.memberHistory(PendencyHistory), PendencyHistory + QStringLiteral(" : ") + nome, display,
            display + CrLf + nome, TextoNegacao(message, age)};
}

Denial billDenial(DecisionRun &run)
{
    const QString nome = run.personName();
    const QString message = run.snapshot().MensagemBarradoPendencia;
    const QString display = message + QStringLiteral(" (B)");
    return {run.memberHistory(BillHistory), BillHistory + QStringLiteral(" : ") + nome, display, display + CrLf + nome,
            TextoNegacao(message, nome)};
}

} // namespace

StageResult VerificaPendenciasBoletos(DecisionRun &run)
{
    if (!readsFalse(run.configuracao(QStringLiteral("barrarpessoascompend"))))
        return StageResult::Next;
    const int step = run.step();
    const qint64 codigo = run.personCode();

    const QVariant tolerance = run.configuracao(QStringLiteral("TEMPOEXTRAPEND"));
    const QDate cutOff = billCutOff(tolerance);
    run.statusText(QStringLiteral("Verificando pendências, aguarde..."));
    const MemberDebts debts = memberDebts(codigo, cutOff);
    if (debts.oldestPendency) {
        const qint64 days = diasDesde(*debts.oldestPendency);
        if (beyondTolerance(days, tolerance)) {
            run.deny(pendencyDenial(run, days));
            return StageResult::Ended;
        }
    }

    run.at(step + 5);
    run.statusText(QStringLiteral("Verificando boletos, aguarde..."));
    if (tolerance.isNull())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (TEMPOEXTRAPEND)."));
    if (hasOverdueBill(debts, codigo, cutOff)) {
        run.deny(billDenial(run));
        return StageResult::Ended;
    }
    return StageResult::Next;
}

} // namespace decision
