#include "decision/MedicalExam.h"

#include "core/Clock.h"
#include "core/SqlDialect.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

namespace decision {

namespace {

const QString ExpiredExam = QStringLiteral("EXAME MÉDICO VENCIDO");
const QString ExamHistory = QStringLiteral("Aluno barrado por exame médico vencido");

bool hasExpiredBlockingExam(qint64 codigo)
{
    return !TableRow::firstOf(QStringLiteral("SELECT 1 FROM ExameMedico WHERE ")
                                  + core::sql::whereTrue(QStringLiteral("BloquearAposValidade"))
                                  + QStringLiteral(" AND CodAluno = ? AND DataValidade < ? LIMIT 1"),
                              {codigo, core::sql::date(core::Clock::today())})
                .isEmpty();
}

} // namespace

StageResult VerificaExameMedico(DecisionRun &run)
{
    run.statusText(QStringLiteral("Verificando exames médicos, aguarde..."));
    if (!hasExpiredBlockingExam(run.personCode()))
        return StageResult::Next;
    const QString nome = run.personName();
    run.deny({run.memberHistory(ExamHistory), ExamHistory + QStringLiteral(" : ") + nome, ExpiredExam,
              ExpiredExam + CrLf + nome, TextoNegacao(ExpiredExam, nome)});
    return StageResult::Ended;
}

} // namespace decision
