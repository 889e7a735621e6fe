/*
 * Refuses a member whose blocking medical exam has expired, as reported by the run's
 * schedule-and-exam data; otherwise the decision goes on.
 */
#include "decision/MedicalExam.h"

#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

namespace decision {

namespace {

// One text is shared by the display line, the big message and the refusal text, so all three name
// the same reason.
const QString ExpiredExam = QStringLiteral("EXAME MÉDICO VENCIDO");
const QString ExamHistory = QStringLiteral("Aluno barrado por exame médico vencido");

} // namespace

StageResult VerificaExameMedico(DecisionRun &run)
{
    run.statusText(QStringLiteral("Verificando exames médicos, aguarde..."));
    if (!run.customScheduleAndExam().expiredBlockingExam())
        return StageResult::Next;
    const QString nome = run.personName();
    run.deny({run.memberHistory(ExamHistory), ExamHistory + QStringLiteral(" : ") + nome, ExpiredExam,
              ExpiredExam + CrLf + nome, TextoNegacao(ExpiredExam, nome)});
    return StageResult::Ended;
}

} // namespace decision
