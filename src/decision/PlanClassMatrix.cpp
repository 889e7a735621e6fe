/*
 * Joins the member's plan status and class status into a "plan-class" key, maps it to a matrix
 * case and carries that case out: a denial, a release after the plan's or the classes' timetable
 * check, the manual release after expiry, or a hand-over to the release by class. Step 621 is set
 * before any timetable check, so an error text raised there names that step. releaseAtMatrixStep
 * moves to 622 just before releasing.
 */
#include "decision/PlanClassMatrix.h"

#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/EnrolmentStages.h"
#include "decision/ReleaseAfterExpiry.h"
#include "decision/Schedule.h"

#include <QSet>

namespace decision {

namespace {

// Steps of the matrix, for the error texts.
enum MatrixStep {
    StepSchedule = 621,
    StepMatrixRelease = 622,
};

// One case per group of status pairs; Unforeseen stands for any key the table lacks.
enum class Case {
    NoValidEnrolment,
    ByPlan,
    ManualAfterExpiry,
    ByClass,
    ByTheRunningOne,
    ByEitherSchedule,
    Unforeseen,
};

// Tries each set in turn. The sets share no key and together hold all sixteen pairs of 1 to 4, so
// order does not matter: "4-3" gives ByTheRunningOne, while "5-1" or a key with an empty side
// gives Unforeseen.
Case caseOf(const QString &key)
{
    static const QList<QPair<QSet<QString>, Case>> table = {
        {{QStringLiteral("1-1")}, Case::NoValidEnrolment},
        {{QStringLiteral("2-1"), QStringLiteral("4-1")}, Case::ByPlan},
        {{QStringLiteral("3-1"), QStringLiteral("1-3"), QStringLiteral("3-3")}, Case::ManualAfterExpiry},
        {{QStringLiteral("1-2"), QStringLiteral("1-4")}, Case::ByClass},
        {{QStringLiteral("3-2"), QStringLiteral("2-3"), QStringLiteral("3-4"), QStringLiteral("4-3")},
         Case::ByTheRunningOne},
        {{QStringLiteral("2-2"), QStringLiteral("2-4"), QStringLiteral("4-2"), QStringLiteral("4-4")},
         Case::ByEitherSchedule},
    };
    for (const auto &[pairs, matrixCase] : table) {
        if (pairs.contains(key))
            return matrixCase;
    }
    return Case::Unforeseen;
}

bool withinGrace(const EnrolmentStatus &status)
{
    // True when either side is VencidaNaCarencia, which makes the release count the access before
    // the turnstile.
    return status.SituacaoPlano == Situacao::VencidaNaCarencia || status.SituacaoTurma == Situacao::VencidaNaCarencia;
}

StageResult releaseAtMatrixStep(DecisionRun &run, ExpiryCount count)
{
    run.at(StepMatrixRelease);
    run.release(acessoDeAluno(run, count));
    return StageResult::Ended;
}

StageResult denyNoValidEnrolment(DecisionRun &run)
{
    run.setDisplayLine(1, QStringLiteral("Nenhuma matrícula válida"));
    run.bigMessage(QStringLiteral("Nenhuma matrícula válida !"));
    run.AvisoAcessoNegado(TextoNegacao(QStringLiteral("SEM MATR VALIDA"), run.personName()));
    return StageResult::Ended;
}

StageResult denyOutsideBothSchedules(DecisionRun &run)
{
    const QString nome = run.personName();
    run.bigMessage(QStringLiteral("Horário não permitido!"));
    run.AvisoAcessoNegado(TextoNegacao(QStringLiteral("FORA DE HORARIO"), nome));
    run.setDisplayLine(1, QStringLiteral("FORA DE HORARIO"));
    // The log names the RsAcesso Tipo, so it shows which kind of member fell outside both
    // timetables.
    run.EnviaLog(QStringLiteral("Horário não permitido (") + run.state().RsAcesso.text(QStringLiteral("Tipo"))
                 + QStringLiteral(") : ") + nome);
    return StageResult::Ended;
}

StageResult denyUnforeseen(DecisionRun &run, const QString &key)
{
    run.bigMessage(QStringLiteral("Situação não prevista ! ") + key);
    run.AvisoAcessoNegado(TextoNegacao(QStringLiteral("FALHA GERAL"), run.personName()));
    return StageResult::Ended;
}

} // namespace

StageResult DecideSituacaoPlanoTurma(DecisionRun &run)
{
    const EnrolmentStatus &status = run.enrolment();
    const QString key = status.SituacaoPlano + QLatin1Char('-') + status.SituacaoTurma;
    run.at(StepSchedule);
    switch (caseOf(key)) {
    case Case::NoValidEnrolment:
        return denyNoValidEnrolment(run);
    case Case::ByPlan:
        // With true, a false answer ends the stage here with nothing more done; only
        // ByEitherSchedule, which passes false, writes its own denial.
        if (!Verifica_se_esta_no_horario_plano(run, true))
            return StageResult::Ended;
        // A plan VencidaNaCarencia counts the access before the workout; any other plan status
        // counts nothing.
        return releaseAtMatrixStep(run, status.SituacaoPlano == Situacao::VencidaNaCarencia ? ExpiryCount::BeforeWorkout
                                                                                      : ExpiryCount::None);
    case Case::ManualAfterExpiry:
        return LiberacaoManualAposVencimento(run);
    case Case::ByClass:
        // The release is not made here: ReleaseByClass hands it to the next stage.
        return Verifica_se_esta_no_horario_turma(run, true) ? StageResult::ReleaseByClass : StageResult::Ended;
    case Case::ByTheRunningOne: {
        // The plan's timetable decides unless the plan is VencidaAposCarencia; then the classes'
        // timetable decides.
        const bool admitted = status.SituacaoPlano != Situacao::VencidaAposCarencia
                                  ? Verifica_se_esta_no_horario_plano(run, true)
                                  : Verifica_se_esta_no_horario_turma(run, true);
        if (!admitted)
            return StageResult::Ended;
        return releaseAtMatrixStep(run, withinGrace(status) ? ExpiryCount::BeforeTurnstile : ExpiryCount::None);
    }
    case Case::ByEitherSchedule: {
        // Both checks run before the test; either one passing is enough to release.
        const bool plan = Verifica_se_esta_no_horario_plano(run, false);
        const bool turma = Verifica_se_esta_no_horario_turma(run, false);
        if (!plan && !turma)
            return denyOutsideBothSchedules(run);
        return releaseAtMatrixStep(run, withinGrace(status) ? ExpiryCount::BeforeTurnstile : ExpiryCount::None);
    }
    case Case::Unforeseen:
        break;
    }
    // Reached only through Unforeseen, since every other case returns. The big message shows the
    // key, e.g. "5-1".
    return denyUnforeseen(run, key);
}

} // namespace decision
