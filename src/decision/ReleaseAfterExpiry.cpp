/*
 * Decides a person whose enrolment has run out. A row of "AcessoApósVcto" found under their
 * identification releases them manually; without one they are denied for an expired enrolment. On
 * the not-found path, a person with no enrolments is weighed against the visitor quota instead,
 * and their visit is counted when admitted. DecideMatriculasVisitante picks between the two and
 * marks steps 851 to 854 for the error texts. onMemberPath switches labels, history and checks
 * between the member path and the not-found path.
 */
#include "decision/ReleaseAfterExpiry.h"

#include "core/Clock.h"
#include "core/database/SettingsSnapshot.h"
#include "core/TextHelpers.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Settings.h"

namespace decision {

namespace {

// Steps of the not-found path's last stage, for the error texts.
enum NotFoundStep {
    StepEnrolments = 851,
    StepManualLookUp = 852,
    StepVisitorQuota = 853,
    StepVisitCount = 854,
};

const QString ManualHistoryMember = QStringLiteral("Acesso de aluno liberado manualmente após vencimento");
const QString ManualHistoryVisitor = QStringLiteral("Acesso manual de aluno com matrícula vencida");
const QString ExpiredHistory = QStringLiteral("Aluno barrado por matrícula vencida");

bool onMemberPath(DecisionRun &run)
{
    // Every path other than NotFound counts as the member path.
    return run.path() != DecisionRun::Path::NotFound;
}

TableRow acessoManual(const QString &chave)
{
    // An empty key skips the query; the empty row it returns leads to the denial.
    if (chave.isEmpty())
        return {};
    return TableRow::first(QStringLiteral("AcessoApósVcto"), QStringLiteral("senha = ?"), {chave});
}

void releaseManually(DecisionRun &run)
{
    // A member keeps the repeated-access block and the workout check and is labelled by enrolment;
    // a visitor gets neither and is labelled VISITANTE.
    const bool member = onMemberPath(run);
    const QString history = member ? ManualHistoryMember : ManualHistoryVisitor;
    Release release;
    release.label = member ? run.enrolment().label() : QStringLiteral("VISITANTE");
    release.repeatedAccessBlock = member;
    release.workoutCheck = member;
    release.window = InfoWindow::ManualAfterExpiry;
    release.history = run.memberHistory(history);
    release.log = history + QStringLiteral(" : ") + run.personName();
    run.release(release);
}

void denyExpiredEnrolment(DecisionRun &run)
{
    // The member path shows the configured message on the display in the usual order; the visitor
    // path shows "MATRIC VENCIDA" and puts the display first.
    const bool member = onMemberPath(run);
    const QString nome = run.personName();
    const QString message = run.snapshot().MensagemMatriculaVencida;
    run.deny({run.memberHistory(ExpiredHistory),
              (member ? QStringLiteral("Acesso de aluno barrado por matrícula vencida : ")
                      : QStringLiteral("Aluno barrado por matrícula vencida : "))
                  + nome,
              member ? message : QStringLiteral("MATRIC VENCIDA"), message + CrLf + nome, TextoNegacao(message, nome),
              member ? DenialOrder::Usual : DenialOrder::DisplayFirst});
}

// Both halves must be true: a Null visit count or registration date leaves its half
// undecided, and the visitor is not admitted.
bool visitorAdmitted(DecisionRun &run)
{
    const TableRow &visitor = run.state().RsAluno;
    const QVariant visitas = visitor.value(QStringLiteral("visitas"));
    const QDateTime registration = visitor.moment(QStringLiteral("datacad"));
    if (visitas.isNull() || !registration.isValid())
        return false;
    const QDateTime limit = calendarMoment(core::Clock::today().addDays(run.snapshot().DiasNaoMatriculados));
    // The visit count must stay strictly below AcessosNaoMatriculados: with a quota of 3, a
    // visitor with 2 visits passes and one with 3 does not.
    return visitas.toLongLong() < run.snapshot().AcessosNaoMatriculados && limit >= registration;
}

} // namespace

QString ChaveAcessoManual(const QString &identification)
{
    // mid(1) drops the first character whatever it is, so a one-character identification that is
    // not all digits leaves "" and gives an empty key.
    const QString key = core::isDigitsOnly(identification) ? identification : identification.mid(1);
    return key.isEmpty() ? QString() : QString::number(wholeNumber(key));
}

StageResult LiberacaoManualAposVencimento(DecisionRun &run)
{
    // The row stays in the run's state, so it outlives this stage; an empty row means no manual
    // release exists for this key.
    run.state().RsAcessoManual = acessoManual(ChaveAcessoManual(run.identification()));
    if (run.state().RsAcessoManual.isEmpty())
        denyExpiredEnrolment(run);
    else
        releaseManually(run);
    return StageResult::Ended;
}

StageResult VerificaCotaVisitante(DecisionRun &run)
{
    TableRow &visitor = run.state().RsAluno;
    const QString nome = run.personName();
    if (!visitorAdmitted(run)) {
        run.deny({run.memberHistory(QStringLiteral("Visitante barrado por visitas esgotadas")),
                  QStringLiteral("Visitante barrado por visitas esgotadas : ") + nome,
                  QStringLiteral("VISITAS ESGOTADAS"), QStringLiteral("Visitas Esgotadas!"),
                  TextoNegacao(QStringLiteral("VISIT ESG"), nome), DenialOrder::DisplayFirst});
        return StageResult::Ended;
    }
    run.at(StepVisitCount);
    // The count is raised only after the quota check passes, and through the decision's writes, so
    // a refused visitor's count stays as it was.
    visitor.countUp(QStringLiteral("visitas"), run.writes());
    Release release;
    release.label = QStringLiteral("VISITANTE");
    release.window = InfoWindow::Visitor;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno como visitante"));
    release.log = QStringLiteral("Acesso de aluno como visitante : ") + nome;
    run.release(release);
    return StageResult::Ended;
}

StageResult DecideMatriculasVisitante(DecisionRun &run)
{
    run.at(StepEnrolments);
    // Any enrolment at all sends the person to the manual release; only a person with none is
    // treated as a visitor.
    if (run.serviceAndEnrolment().enrolled()) {
        run.at(StepManualLookUp);
        return LiberacaoManualAposVencimento(run);
    }
    run.at(StepVisitorQuota);
    return VerificaCotaVisitante(run);
}

} // namespace decision
