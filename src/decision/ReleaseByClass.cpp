/*
 * Releases a member by class and counts accesses granted within a grace. LiberaPorTurma marks its
 * release for a count before the turnstile when the class is VencidaNaCarencia.
 * ContaAcessoAposVencimento raises the counter through the decision's writes and adds a mirrored
 * copy.
 */
#include "decision/ReleaseByClass.h"

#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"

#include <limits>

namespace decision {

void ContaAcessoAposVencimento(DecisionRun &run)
{
    TableRow &member = run.state().RsAcesso;
    const QString counter = QStringLiteral("AcessosApósVencMat");
    const qint64 codigo = member.integer(QStringLiteral("código"));
    // countUp answers the new count; any count above 32767 throws Overflow instead of going on to
    // the mirror.
    if (member.countUp(counter, run.writes()) > std::numeric_limits<qint16>::max())
        throw DecisionFailure(core::ErrorNumber::Overflow, QStringLiteral("Estouro de capacidade (%1).").arg(counter));
    // The mirror takes the count as the acesso row holds it once written.
    const core::Statement mirror{QStringLiteral("UPDATE alunos SET NroAcessoAutomaticosAposVenc = "
                                                "(SELECT \"AcessosApósVencMat\" FROM acesso WHERE rowid = ?) WHERE Codigo = ?"),
                                 {member.rowId(), codigo}};
    run.writes().add(mirror.sql, mirror.values, {mirror, core::TakeBackStep::Evidence::WritesIn, {}}); // taken back as the count is
}

StageResult LiberaPorTurma(DecisionRun &run)
{
    const EnrolmentStatus &status = run.enrolment();
    Release release;
    release.label = status.label();
    release.repeatedAccessBlock = true;
    release.workoutCheck = true;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno por turma"));
    release.log = QStringLiteral("Acesso de aluno por turma: ") + run.personName();
    // Only the classes' grace is looked at here; the plan's status leaves the release uncounted.
    if (status.SituacaoTurma == Situacao::VencidaNaCarencia)
        release.expiryCount = ExpiryCount::BeforeTurnstile;
    run.release(release);
    return StageResult::Ended;
}

} // namespace decision
