/*
 * Decides a member by the facility enrolment status, using the three statuses stored by the
 * enrolment stages. It either releases with the usual member release, hands the decision to the
 * manual release after expiry, or lets the next stage decide.
 */
#include "decision/FacilityCases.h"

#include "decision/DecisionRun.h"
#include "decision/EnrolmentStages.h"
#include "decision/ReleaseAfterExpiry.h"

namespace decision {

namespace {

// An enrolment that still grants access: either valid or expired but within its grace.
bool runs(const QString &situacao)
{
    return situacao == Situacao::Valida || situacao == Situacao::VencidaNaCarencia;
}

StageResult releaseAndEnd(DecisionRun &run, ExpiryCount count)
{
    run.release(acessoDeAluno(run, count));
    return StageResult::Ended;
}

} // namespace

StageResult DecideSituacaoAmbiente(DecisionRun &run)
{
    const EnrolmentStatus &status = run.enrolment();
    if (status.SituacaoAmbiente == Situacao::Valida)
        return releaseAndEnd(run, ExpiryCount::None);
    // An enrolment within its grace releases with the access counted before the turnstile, but
    // only when neither the plan nor the classes still run; otherwise the matrix decides.
    if (status.SituacaoAmbiente == Situacao::VencidaNaCarencia && !runs(status.SituacaoPlano)
        && !runs(status.SituacaoTurma))
        return releaseAndEnd(run, ExpiryCount::BeforeTurnstile);
    if (status.SituacaoAmbiente == Situacao::VencidaAposCarencia && status.SituacaoPlano == Situacao::SemVencimento
        && status.SituacaoTurma == Situacao::SemVencimento)
        return LiberacaoManualAposVencimento(run);
    return StageResult::Next;
}

} // namespace decision
