#include "decision/AccessLimits.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SqlDialect.h"
#include "core/StationState.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Settings.h"

#include <QLocale>
#include <cmath>
#include <functional>
#include <optional>

namespace decision {

namespace {

// Steps of the limits, for the error texts.
enum AccessLimitStep {
    StepFreePass = 601,
    StepWeekly = 602,
    StepWeeklyCount = 603,
    StepDaily = 604,
};

// The history actions of an access: "ACESSO..." as stored upper-cased.
const QString AnAccess = core::sql::literal(core::sql::startsWith(QStringLiteral("ACESSO")));

QString historyMember(qint64 codigo)
{
    return QString::number(codigo);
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

// The period of the member's last enrolment event: the day it started and the distinct days
// with an access ("ACESSO..." actions) from then through yesterday, read together.
struct PlanPeriod
{
    QDate start;
    qint64 accessDays = 0;
};

std::optional<PlanPeriod> lastEnrolmentPeriod(qint64 codigo)
{
    const std::optional<QSqlRecord> event = core::firstRecord(
        QStringLiteral("SELECT e.Operacional_Data_evento, (SELECT COUNT(DISTINCT h.Data) FROM \"HISTÓRICO\" h "
                       "WHERE h.Aluno = ? AND h.Data >= substr(e.Operacional_Data_evento, 1, 10) AND h.Data < ? "
                       "AND upper_br(h.\"ação\") LIKE %1 ESCAPE '\\') FROM log_maximo_mat_remat e WHERE e.chave = "
                       "(SELECT max(chave) FROM log_maximo_mat_remat WHERE codaluno = ?)")
            .arg(AnAccess),
        {historyMember(codigo), core::sql::date(core::Clock::today()), codigo});
    if (!event)
        return std::nullopt;
    const QDate start = core::dateFromSql(event->value(0));
    if (!start.isValid())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (Operacional_Data_evento)."));
    return PlanPeriod{start, event->value(1).toLongLong()};
}

void recordDayOfPlan(qint64 codigo)
{
    const QVariant today = core::sql::date(core::Clock::today());
    core::execute(QStringLiteral("INSERT INTO acessos_plano (codaluno, data) SELECT ?, ? WHERE NOT EXISTS "
                                 "(SELECT 1 FROM acessos_plano WHERE codaluno = ? AND data = ?)"),
                  {codigo, today, codigo, today});
}

// InicioSemana: Monday of this week; on a Sunday, the Monday after.
QDate inicioSemana(const QDate &today)
{
    return today.dayOfWeek() == Qt::Sunday ? today.addDays(1) : today.addDays(Qt::Monday - today.dayOfWeek());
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

// What the weekly and the daily limit count of the member, read together by the first of them
// that runs: the distinct days this week before today with a plain member release (read only
// for the weekly limit), the daily limit (AccMaxDia) of the plan of the latest plan enrolment
// (Null when there is none) and the accesses of any kind today. A database without what the
// plan's daily limit is read from gets the counts alone, and the daily limit asks for it on its
// own, so that the failure is the daily limit's.
struct LimitCounts
{
    qint64 weekDays = 0;
    std::optional<QVariant> accMaxDia; // none: not read with the counts
    qint64 accessesToday = 0;
};

const QString LatestPlanEnrolment = QStringLiteral(
    "SELECT Geral_Codigo FROM log_maximo_mat_remat WHERE codaluno = ? AND geral_tipo = 1 ORDER BY chave DESC LIMIT 1");

bool hasPlanDailyLimits()
{
    return core::Database::hasColumns(QStringLiteral("plano"), {QStringLiteral("CodPlano"), QStringLiteral("AccMaxDia")})
           && core::Database::hasColumns(QStringLiteral("log_maximo_mat_remat"),
                                         {QStringLiteral("codaluno"), QStringLiteral("geral_tipo"),
                                          QStringLiteral("Geral_Codigo"), QStringLiteral("chave")});
}

LimitCounts readLimitCounts(qint64 codigo, bool withWeekDays)
{
    const QDate today = core::Clock::today();
    const QString member = historyMember(codigo);
    const bool withPlan = hasPlanDailyLimits();
    QVariantList values;
    if (withWeekDays)
        values << member << core::sql::date(inicioSemana(today)) << core::sql::date(today.addDays(-1));
    if (withPlan)
        values << codigo;
    values << member << core::sql::date(today);
    const QString weekDays = withWeekDays ? QStringLiteral("(SELECT COUNT(DISTINCT Data) FROM \"HISTÓRICO\" WHERE "
                                                           "Aluno = ? AND Data >= ? AND Data <= ? AND "
                                                           "upper_br(\"ação\") = 'ACESSO DE ALUNO')")
                                          : QStringLiteral("0");
    const QString planLimit = withPlan
                                  ? QStringLiteral("(SELECT AccMaxDia FROM plano WHERE CodPlano = (%1))").arg(LatestPlanEnrolment)
                                  : QStringLiteral("NULL");
    const QSqlRecord counts = *core::firstRecord(QStringLiteral("SELECT %1, %2, (SELECT COUNT(*) FROM \"HISTÓRICO\" "
                                                                "WHERE Aluno = ? AND Data = ? "
                                                                "AND upper_br(\"ação\") LIKE %3 ESCAPE '\\')")
                                                     .arg(weekDays, planLimit, AnAccess),
                                                 values);
    LimitCounts read{counts.value(0).toLongLong(), std::nullopt, counts.value(2).toLongLong()};
    if (withPlan)
        read.accMaxDia = counts.value(1);
    return read;
}

// The daily limit of the plan of the member's latest plan enrolment, asked on its own: the
// enrolment first, the plan only when there is one. Invalid when either has no row.
QVariant dailyLimitOfPlan(qint64 codigo)
{
    const std::optional<QSqlRecord> enrolment = core::firstRecord(LatestPlanEnrolment, {codigo});
    if (!enrolment)
        return {};
    return core::queryValue(QStringLiteral("SELECT AccMaxDia FROM plano WHERE CodPlano = ? LIMIT 1"),
                            {enrolment->value(0)});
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

StageResult denyDaily(DecisionRun &run, const QVariant &accMaxDia, qint64 accessesToday)
{
    const QString nome = run.personName();
    const QString counts = QStringLiteral("(%1:%2)").arg(accMaxDia.toString()).arg(accessesToday);
    run.deny({run.memberHistory(QStringLiteral("Aluno barrado por ac diários esgotados ") + counts),
              QStringLiteral("Acesso de aluno barrado por acessos diários esgotados : ") + nome,
              QStringLiteral("ac diarios esgotados"), QStringLiteral("Acessos diários esgotados ") + counts,
              TextoNegacao(QStringLiteral("ESG AC DIA"), nome), DenialOrder::RecordLast});
    return StageResult::Ended;
}

// EsgotouAcessosLimitadosPlano with the free pass valid today told by the caller.
bool esgotouAcessosDoPeriodo(DecisionState &state, qint64 codigo, qint64 limite,
                             const std::function<bool()> &freePassValidToday)
{
    bool esgotou = false;
    core::trapErrors(QStringLiteral("EsgotouAcessosLimitadosPlano"), [&] {
        if (limite == 0 || freePassValidToday())
            return;
        const std::optional<PlanPeriod> period = lastEnrolmentPeriod(codigo);
        if (!period)
            return;
        const qint64 days = period->accessDays;
        esgotou = days >= limite;
        state.TextoPeriodoPlano = QStringLiteral("DIAS = %1, ACESSOS = %2").arg(limite).arg(days + 1);
        recordDayOfPlan(codigo);
    });
    return esgotou;
}

} // namespace

bool EsgotouAcessosLimitadosPlano(DecisionState &state, qint64 codigo, qint64 limite)
{
    return esgotouAcessosDoPeriodo(state, codigo, limite, [codigo] { return MemberPasses::validTodayOf(codigo); });
}

StageResult LimitePeriodoPlano(DecisionRun &run)
{
    const TableRow &member = run.state().RsAcesso;
    // A plan without the number of days (Null) has no limit, as one with 0.
    const QString days = QStringLiteral("nrodiasperiodoplano");
    const qint64 limite = member.value(days).isNull() ? 0 : member.integer(days);
    const qint64 codigo = run.personCode();
    if (!esgotouAcessosDoPeriodo(run.state(), codigo, limite, [&run] { return run.passes().anyValidToday(); }))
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
    std::optional<LimitCounts> counts;
    const auto countsNow = [&](bool withWeekDays) -> const LimitCounts & {
        if (!counts)
            counts = readLimitCounts(codigo, withWeekDays);
        return *counts;
    };
    run.statusText(QStringLiteral("Verificando dias de acesso na semana e período, aguarde..."));
    run.at(StepFreePass);
    if (!run.passes().anyValidToday()) {
        run.at(StepWeekly);
        if (const std::optional<qint64> limit = weeklyLimit(run)) {
            run.at(StepWeeklyCount);
            const qint64 days = countsNow(true).weekDays;
            if (days >= *limit)
                return denyWeekly(run, *limit, days);
        }
    }
    run.at(StepDaily);
    if (!dailyLimitApplies(run))
        return StageResult::Next;
    run.statusText(QStringLiteral("Verificando quantidade de acessos ao dia, aguarde..."));
    const LimitCounts &daily = countsNow(false);
    const QVariant accMaxDia = daily.accMaxDia ? *daily.accMaxDia : dailyLimitOfPlan(codigo);
    const std::optional<double> limit = positiveNumber(accMaxDia);
    if (limit && static_cast<double>(daily.accessesToday) >= *limit)
        return denyDaily(run, accMaxDia, daily.accessesToday);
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
