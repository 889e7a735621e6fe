/*
 * Works out the member's enrolment status in two stages on the same DecisionRun. The first sets
 * the release label date and the class status, and sends a valid class inside its timetable to the
 * release by class. The second sets the plan status, applies the plan's period limit and sets the
 * facility status. Each status comes from SituacaoMatricula over one due-date column of RsAcesso
 * and the grace settings, and is stored in run.enrolment() for the later stages. run.at marks the
 * current step so that an error can name it.
 */
#include "decision/EnrolmentStages.h"

#include "core/Clock.h"
#include "core/StationState.h"
#include "decision/AccessLimits.h"
#include "decision/DecisionFailure.h"
#include "decision/Schedule.h"
#include "decision/Settings.h"

namespace decision {

namespace {

// Steps of the two stages, for the error texts.
enum EnrolmentStep {
    // These numbers are passed to run.at before each step, so a failure reports where in the stage
    // it happened.
    StepLabelDate = 581,
    StepClassStatus = 582,
    StepClassSchedule = 583,
    StepPlanStatus = 591,
    StepPeriodLimit = 592,
    StepFacilityStatus = 593,
};

// A due-date column of RsAcesso: an invalid date for Null; a value that is no date throws.
QDate dueDate(const TableRow &row, const QString &column)
{
    // Null is the only value read as "no due date"; any other value that is not a date throws
    // instead of passing as none.
    if (row.value(column).isNull())
        return {};
    const QDate due = row.date(column);
    if (!due.isValid())
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (%1).").arg(column));
    return due;
}

QString situacaoOf(DecisionRun &run, const QString &dueColumn)
{
    // The count of accesses after expiry comes from the member's row, and the grace days and grace
    // accesses come from the configuration, so every due date is judged by the same grace rules.
    return SituacaoMatricula(dueDate(run.state().RsAcesso, dueColumn),
                             run.configuracao(QStringLiteral("TempoExtraDias")),
                             run.state().RsAcesso.value(QStringLiteral("AcessosApósVencMat")),
                             run.configuracao(QStringLiteral("TEMPOEXTRAACESSOS")));
}

} // namespace

QString SituacaoMatricula(const QDate &due, const QVariant &graceDays, const QVariant &accessesAfterExpiry,
                          const QVariant &graceAccesses)
{
    const QDate today = core::Clock::today();
    // The checks run in this order: no date gives "1", then a date of today or later gives "2".
    // Both come before the grace settings are read, so a Null TempoExtraDias throws only for a
    // date that has passed.
    if (!due.isValid())
        return Situacao::SemVencimento;
    if (due >= today)
        return Situacao::Valida;
    if (graceDays.isNull())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (TempoExtraDias)."));
    // Example: a date due 10 days ago with graceDays 7 lands 3 days before today, so the days are
    // over; with 15 they are not, and the count decides. Five accesses after expiry against 5
    // allowed is over; 4 is still within the grace.
    const bool daysOver = due.addDays(graceDays.toLongLong()) < today;
    const bool accessesOver = !accessesAfterExpiry.isNull() && !graceAccesses.isNull()
                              && accessesAfterExpiry.toLongLong() >= graceAccesses.toLongLong();
    return daysOver || accessesOver ? Situacao::VencidaAposCarencia : Situacao::VencidaNaCarencia;
}

QString DataVencimentoLiberacao(const QDate &planDue, const QDate &classDue)
{
    // On a tie the plan date is picked, which is the same day.
    const QDate later = classDue.isValid() && (!planDue.isValid() || classDue > planDue) ? classDue : planDue;
    return later.isValid() ? later.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

StageResult CalculaSituacaoTurma(DecisionRun &run)
{
    EnrolmentStatus &status = run.enrolment();
    const TableRow &member = run.state().RsAcesso;
    run.at(StepLabelDate);
    status.DataVencimentoLiberacao = DataVencimentoLiberacao(dueDate(member, QStringLiteral("datavencimento")),
                                                             dueDate(member, QStringLiteral("datavencimentoturma")));
    run.at(StepClassStatus);
    status.SituacaoTurma = situacaoOf(run, QStringLiteral("datavencimentoturma"));
    run.at(StepClassSchedule);
    // The class timetable is consulted only for a valid class; any other class status goes on to
    // the plan stage.
    if (status.SituacaoTurma == Situacao::Valida && Verifica_se_esta_no_horario_turma(run, false))
        return StageResult::ReleaseByClass;
    return StageResult::Next;
}

StageResult CalculaSituacaoPlanoEAmbiente(DecisionRun &run)
{
    EnrolmentStatus &status = run.enrolment();
    run.at(StepPlanStatus);
    status.SituacaoPlano = situacaoOf(run, QStringLiteral("datavencimento"));
    run.at(StepPeriodLimit);
    // The period limit is checked only for a valid plan on a station with
    // VerificarDiasAcessoPeriodo. When LimitePeriodoPlano ends the decision, SituacaoAmbiente is
    // left as it was.
    if (status.SituacaoPlano == Situacao::Valida && run.station().VerificarDiasAcessoPeriodo
        && LimitePeriodoPlano(run) == StageResult::Ended)
        return StageResult::Ended;
    run.at(StepFacilityStatus);
    status.SituacaoAmbiente = situacaoOf(run, QStringLiteral("datavencimentoambiente"));
    return StageResult::Next;
}

Release acessoDeAluno(DecisionRun &run, ExpiryCount count)
{
    // Every member release built here blocks repeated access and checks the workout; only the
    // expiry count changes with the caller.
    Release release;
    release.label = run.enrolment().label();
    release.repeatedAccessBlock = true;
    release.workoutCheck = true;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno"));
    release.log = QStringLiteral("Acesso de aluno : ") + run.personName();
    release.expiryCount = count;
    return release;
}

} // namespace decision
