#include "decision/PendenciesAndBills.h"

#include "core/Clock.h"
#include "core/SettingsSnapshot.h"
#include "core/SqlDialect.h"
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

// The last due day that bars a bill: today minus the tolerance.
QDate billCutOff(const QVariant &tempoExtraPend)
{
    if (tempoExtraPend.isNull())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (TEMPOEXTRAPEND)."));
    return core::Clock::today().addDays(-tempoExtraPend.toLongLong());
}

// An unset (Null) flag is false: the bill is still open.
bool hasOverdueBill(qint64 codigo, const QDate &cutOff)
{
    QStringList open;
    for (const char *settled : {"pago", "cancelado", "pagonobanco", "baixado", "substituido", "trocaporpendencia"})
        open.append(core::sql::whereFalse(QLatin1String(settled)));
    return !TableRow::firstOf(QStringLiteral("SELECT chave FROM boletos WHERE ") + open.join(QStringLiteral(" AND "))
                                  + QStringLiteral(" AND tipotitular = 'ALUNO' AND codigotitular = ? "
                                                   "AND date(vctooriginal) <= ? LIMIT 1"),
                              {codigo, core::sql::date(cutOff)})
                .isEmpty();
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

    run.statusText(QStringLiteral("Verificando pendências, aguarde..."));
    const std::optional<qint64> days = diasPendenciaMaisAntiga(codigo, QStringLiteral("ALUNO"));
    if (days && beyondTolerance(*days, run.configuracao(QStringLiteral("TEMPOEXTRAPEND")))) {
        run.deny(pendencyDenial(run, *days));
        return StageResult::Ended;
    }

    run.at(step + 5);
    run.statusText(QStringLiteral("Verificando boletos, aguarde..."));
    if (hasOverdueBill(codigo, billCutOff(run.configuracao(QStringLiteral("TEMPOEXTRAPEND"))))) {
        run.deny(billDenial(run));
        return StageResult::Ended;
    }
    return StageResult::Next;
}

} // namespace decision
