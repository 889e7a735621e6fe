/*
 * Two member stages beyond the enrolment: one releases on a free pass that covers today, and the
 * other refuses a member whose service has expired.
 */
#include "decision/FreePass.h"

#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

namespace decision {

StageResult VerificaFreePass(DecisionRun &run)
{
    // On the member path the status text is set and the window shows the description trimmed and
    // upper-cased; on any other path the description goes to the visitor window as stored.
    const bool memberPath = run.path() == DecisionRun::Path::Found;
    if (memberPath)
        run.statusText(QStringLiteral("Verificando free-pass, aguarde..."));
    const TableRow freePass = run.passes().freePassOfToday();
    // When no free pass covers today, the decision goes on to the next stage.
    if (freePass.isEmpty())
        return StageResult::Next;
    const QString description = freePass.text(QStringLiteral("DescrFreePass"));

    Release release;
    release.label = QStringLiteral("FREE PASS");
    release.workoutCheck = true;
    release.window = memberPath ? InfoWindow::Member : InfoWindow::Visitor;
    release.windowKind = memberPath ? description.trimmed().toUpper() : description;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno por freepass"));
    release.log = QStringLiteral("Acesso de aluno : ") + run.personName();
    run.release(release);
    return StageResult::Ended;
}

StageResult VerificaValidadeServico(DecisionRun &run)
{
    // Only an expired service ends the decision here; the same action text goes into the history
    // and, together with the name, into the log.
    if (!run.serviceAndEnrolment().expiredService())
        return StageResult::Next;
    const QString nome = run.personName();
    const QString acao = QStringLiteral("Aluno barrado por serviço vencido");
    run.deny({run.memberHistory(acao), acao + QStringLiteral(" : ") + nome, QStringLiteral("SERVICO VENCIDO"),
              QStringLiteral("SERVIÇO VENCIDO") + CrLf + nome, TextoNegacao(QStringLiteral("SERV VCD"), nome)});
    return StageResult::Ended;
}

} // namespace decision
