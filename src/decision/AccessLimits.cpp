#include "decision/AccessLimits.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/SettingKeys.h"
#include "core/SqlDialect.h"
#include "core/StationState.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Settings.h"

#include <QLocale>
#include <cmath>
#include <optional>

namespace decision {

namespace {

// Steps of the limits, for the error texts.
enum AccessLimitStep {
    StepFreePass = 601,
    StepWeekly = 602,
    StepWeeklyCount = 603,
    StepDaily = 604,
    StepDailyCount = 605,
};

QString historyMember(qint64 codigo)
{
    return QString::number(codigo);
}

bool hasFreePassValidToday(qint64 codigo)
{
    return core::queryValue(
               QStringLiteral("SELECT 1 FROM FreePassUso WHERE codaluno = ? AND DataValidade >= ? LIMIT 1"),
               {codigo, core::sql::date(core::Clock::today())})
        .isValid();
}

// The value as a number above 0, when its text reads as a number.
std::optional<double> positiveNumber(const QVariant &value)
{
    bool ok = false;
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    if (!ok || number <= 0)
        return std::nullopt;
    return number;
}

// Distinct days with an access ("ACESSO..." actions) from start through yesterday.
qint64 accessDaysSince(qint64 codigo, const QDate &start)
{
    return core::queryValue(QStringLiteral("SELECT COUNT(DISTINCT Data) FROM \"HISTÓRICO\" WHERE Aluno = ? "
                                           "AND Data >= ? AND Data < ? AND upper_br(\"ação\") LIKE ? ESCAPE '\\'"),
                            {historyMember(codigo), core::sql::date(start), core::sql::date(core::Clock::today()),
                             core::sql::startsWith(QStringLiteral("ACESSO"))})
        .toLongLong();
}

QDate lastEnrolmentEvent(qint64 codigo)
{
    QSqlQuery event =
        core::runQuery(QStringLiteral("SELECT Operacional_Data_evento FROM log_maximo_mat_remat WHERE chave = "
                                      "(SELECT max(chave) FROM log_maximo_mat_remat WHERE codaluno = ?)"),
                       {codigo});
    if (!event.next())
        return {};
    const QDate start = core::dateFromSql(event.value(0));
    if (!start.isValid())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (Operacional_Data_evento)."));
    return start;
}

void recordDayOfPlan(qint64 codigo)
{
    const QVariant today = core::sql::date(core::Clock::today());
    core::runQuery(QStringLiteral("INSERT INTO acessos_plano (codaluno, data) SELECT ?, ? WHERE NOT EXISTS "
                                  "(SELECT 1 FROM acessos_plano WHERE codaluno = ? AND data = ?)"),
                   {codigo, today, codigo, today});
}

// InicioSemana: Monday of this week; on a Sunday, the Monday after.
QDate inicioSemana(const QDate &today)
{
    return today.dayOfWeek() == Qt::Sunday ? today.addDays(1) : today.addDays(Qt::Monday - today.dayOfWeek());
}

// Distinct days this week, before today, with a plain member release.
qint64 weekDaysWithAccess(qint64 codigo)
{
    const QDate today = core::Clock::today();
    return core::queryValue(
               QStringLiteral("SELECT COUNT(DISTINCT Data) FROM \"HISTÓRICO\" WHERE Aluno = ? "
                              "AND Data >= ? AND Data <= ? AND upper_br(\"ação\") = 'ACESSO DE ALUNO'"),
               {historyMember(codigo), core::sql::date(inicioSemana(today)), core::sql::date(today.addDays(-1))})
        .toLongLong();
}

// Accesses of any kind today.
qint64 accessesToday(qint64 codigo)
{
    return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = ? AND Data = ? "
                                           "AND upper_br(\"ação\") LIKE ? ESCAPE '\\'"),
                            {historyMember(codigo), core::sql::date(core::Clock::today()),
                             core::sql::startsWith(QStringLiteral("ACESSO"))})
        .toLongLong();
}

// The weekly limit of the member, 1 to 6 days; none for any other value.
std::optional<qint64> weeklyLimit(DecisionRun &run)
{
    const TableRow &member = run.state().RsAcesso;
    if (!core::key::WeekDays.on())
        return std::nullopt;
    const QDate due = member.date(QStringLiteral("datavencimento"));
    if (!due.isValid() || due < core::Clock::today())
        return std::nullopt;
    const QVariant days = member.value(QStringLiteral("nrodiassemanaplano"));
    if (days.isNull())
        return std::nullopt;
    run.statusText(QStringLiteral("Verificando dias de acesso na semana (MAX ") + days.toString()
                   + QStringLiteral("), aguarde..."));
    const std::optional<double> limit = positiveNumber(days);
    if (!limit || *limit > 6 || std::floor(*limit) != *limit)
        return std::nullopt;
    return static_cast<qint64>(*limit);
}

// AccMaxDia of a plan: its text as stored and its value.
struct DailyLimit
{
    QString shown;
    double value;
};

// The daily limit of the plan of the member's latest plan enrolment.
std::optional<DailyLimit> dailyLimit(qint64 codigo)
{
    const QVariant plan =
        core::queryValue(QStringLiteral("SELECT Geral_Codigo FROM log_maximo_mat_remat WHERE codaluno = ? "
                                        "AND geral_tipo = 1 ORDER BY chave DESC LIMIT 1"),
                         {codigo});
    if (plan.isNull())
        return std::nullopt;
    const QVariant accMaxDia =
        core::queryValue(QStringLiteral("SELECT AccMaxDia FROM plano WHERE CodPlano = ? LIMIT 1"), {plan});
    const std::optional<double> value = positiveNumber(accMaxDia);
    if (!value)
        return std::nullopt;
    return DailyLimit{accMaxDia.toString(), *value};
}

bool dailyLimitApplies(DecisionRun &run)
{
    const EnrolmentStatus &status = run.enrolment();
    return run.station().LimiteDiarioAtivo
           && (status.SituacaoTurma == Situacao::SemVencimento || status.SituacaoTurma == Situacao::VencidaAposCarencia)
           && (status.SituacaoPlano == Situacao::Valida || status.SituacaoPlano == Situacao::VencidaNaCarencia);
}

StageResult denyWeekly(DecisionRun &run, qint64 limit, qint64 days)
{
    const QString nome = run.personName();
    const QString counts = QStringLiteral("(%1:%2)").arg(limit).arg(days);
    run.deny({run.memberHistory(QStringLiteral("Aluno barrado por ac na semana esgotados ") + counts),
              QStringLiteral("Acesso de aluno barrado por acessos na semana esgotados : ") + nome,
              QStringLiteral("Ac semana esgotados"), QStringLiteral("Acessos na semana esgotados ") + counts,
              TextoNegacao(QStringLiteral("ESG AC SEMANA"), nome), DenialOrder::RecordLast});
    return StageResult::Ended;
}

StageResult denyDaily(DecisionRun &run, const DailyLimit &limit, qint64 accesses)
{
    const QString nome = run.personName();
    const QString counts = QStringLiteral("(%1:%2)").arg(limit.shown).arg(accesses);
    run.deny({run.memberHistory(QStringLiteral("Aluno barrado por ac diários esgotados ") + counts),
              QStringLiteral("Acesso de aluno barrado por acessos diários esgotados : ") + nome,
              QStringLiteral("ac diarios esgotados"), QStringLiteral("Acessos diários esgotados ") + counts,
              TextoNegacao(QStringLiteral("ESG AC DIA"), nome), DenialOrder::RecordLast});
    return StageResult::Ended;
}

} // namespace

bool EsgotouAcessosLimitadosPlano(DecisionState &state, qint64 codigo, qint64 limite)
{
    bool esgotou = false;
    core::trapErrors(QStringLiteral("EsgotouAcessosLimitadosPlano"), [&] {
        if (limite == 0 || hasFreePassValidToday(codigo))
            return;
        const QDate start = lastEnrolmentEvent(codigo);
        if (!start.isValid())
            return;
        const qint64 days = accessDaysSince(codigo, start);
        esgotou = days >= limite;
        state.TextoPeriodoPlano = QStringLiteral("DIAS = %1, ACESSOS = %2").arg(limite).arg(days + 1);
        recordDayOfPlan(codigo);
    });
    return esgotou;
}

StageResult LimitePeriodoPlano(DecisionRun &run)
{
    const TableRow &member = run.state().RsAcesso;
    // A plan without the number of days (Null) has no limit, as one with 0.
    const QString days = QStringLiteral("nrodiasperiodoplano");
    const qint64 limite = member.value(days).isNull() ? 0 : member.integer(days);
    const qint64 codigo = run.personCode();
    if (!EsgotouAcessosLimitadosPlano(run.state(), codigo, limite))
        return StageResult::Next;
    const QString nome = run.personName();
    const QString plano = QStringLiteral(" para o plano: A") + QString::number(codigo);
    run.deny({run.memberHistory(QStringLiteral("Aluno barrado por ac esgotados")),
              QStringLiteral("Acesso de aluno barrado por acessos esgotados : ") + nome,
              QStringLiteral("Esgotado o acesso"),
              limite == 1 ? QStringLiteral("Esgotado o acesso") + plano
                          : QStringLiteral("Esgotados os %1 acessos").arg(limite) + plano,
              TextoNegacao(QStringLiteral("ESGOTADO AC PLANO"), nome)});
    return StageResult::Ended;
}

StageResult VerificaLimitesSemanaDia(DecisionRun &run)
{
    if (core::controlIdWithOnlineBiometrics())
        return StageResult::Next;
    const qint64 codigo = run.personCode();
    run.statusText(QStringLiteral("Verificando dias de acesso na semana e período, aguarde..."));
    run.at(StepFreePass);
    if (!hasFreePassValidToday(codigo)) {
        run.at(StepWeekly);
        if (const std::optional<qint64> limit = weeklyLimit(run)) {
            run.at(StepWeeklyCount);
            const qint64 days = weekDaysWithAccess(codigo);
            if (days >= *limit)
                return denyWeekly(run, *limit, days);
        }
    }
    run.at(StepDaily);
    if (!dailyLimitApplies(run))
        return StageResult::Next;
    run.statusText(QStringLiteral("Verificando quantidade de acessos ao dia, aguarde..."));
    const std::optional<DailyLimit> limit = dailyLimit(codigo);
    if (!limit)
        return StageResult::Next;
    run.at(StepDailyCount);
    const qint64 accesses = accessesToday(codigo);
    if (static_cast<double>(accesses) >= limit->value)
        return denyDaily(run, *limit, accesses);
    return StageResult::Next;
}

void VerificaLimiteDiarioPlano(core::StationState &station)
{
    try {
        QSqlQuery plans = core::runQuery(QStringLiteral("SELECT AccMaxDia FROM plano"));
        while (plans.next()) {
            if (positiveNumber(plans.value(0))) {
                station.LimiteDiarioAtivo = true;
                return;
            }
        }
    } catch (const core::DatabaseError &) {
        // the flag stays as it was
    }
}

} // namespace decision
