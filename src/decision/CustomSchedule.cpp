/*
 * Two stages release a person at once when their custom schedule says NaoTrancar, skipping every
 * later stage. The member stage takes the flag from the run's cached CustomScheduleAndExam read,
 * while the visitor stage queries HorarioPersonalizado directly by the person's code. Both build
 * the same history and log through neverLockedRelease, set their own label and window, hand the
 * release to the run and end the decision. Without the flag they pass on to the next stage.
 */
#include "decision/CustomSchedule.h"

#include "core/database/SqlDialect.h"

#include "decision/DecisionRun.h"

namespace decision {

namespace {

// The visitor's custom schedule, read alone: the not-found path looks at no medical exam.
bool neverLocked(qint64 codigo)
{
    const TableRow setting = TableRow::firstOf(
        QStringLiteral("SELECT NaoTrancar FROM HorarioPersonalizado WHERE CODALUNO = ? LIMIT 1"), {codigo});
    // A missing row reads as not set, so the visitor goes on to the next stage.
    return !setting.isEmpty() && core::sql::readsTrue(setting.value(QStringLiteral("NaoTrancar")));
}

Release neverLockedRelease(DecisionRun &run)
{
    Release release;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno [CFG NÃO BARRAR]"));
    release.log = QStringLiteral("Acesso de aluno : ") + run.personName();
    return release;
}

} // namespace

StageResult VerificaHorarioPersonalizado(DecisionRun &run)
{
    run.statusText(QStringLiteral("Verificando horário personalizado, aguarde..."));
    if (!run.customScheduleAndExam().neverLocked())
        return StageResult::Next;
    Release release = neverLockedRelease(run);
    release.label = QStringLiteral("ALUNO LIBERADO");
    run.release(release);
    return StageResult::Ended;
}

StageResult VerificaHorarioPersonalizadoVisitante(DecisionRun &run)
{
    if (!neverLocked(run.personCode()))
        return StageResult::Next;
    Release release = neverLockedRelease(run);
    release.label = QStringLiteral("VISITANTE");
    release.window = InfoWindow::Visitor;
    release.windowKind = QStringLiteral("ALUNO CFG NB");
    run.release(release);
    return StageResult::Ended;
}

} // namespace decision
