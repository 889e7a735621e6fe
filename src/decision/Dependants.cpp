/*
 * Decides the access of a dependant identified by key. It loads the dependant, joined to its
 * holder's alunos row, into RsAcesso and shows who it is on the screen label. It then refuses for
 * an overdue pendency of the holder, then for a holder with no due date, then for a holder whose
 * later due date is before today. Only a dependant who passes all three is released. History is
 * written only when LiberaAcesso answers true.
 */
#include "decision/Dependants.h"

#include "core/Clock.h"
#include "core/Screen.h"
#include "core/database/SettingsSnapshot.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/PendencyAge.h"
#include "decision/Settings.h"

namespace decision {

namespace {

const QString Dependente = QStringLiteral("DEPENDENTE");

// The later of the holder's plan and class due dates; invalid when neither is a date.
QDate holderDueDate(const TableRow &dependant)
{
    // Vct1 is the holder's plan due date and Vct2 the class due date, as aliased in the query of
    // DependentePorChave. For example, a plan due on the 10th and classes due on the 20th give the
    // 20th; classes alone give the classes date.
    QDate due = dependant.date(QStringLiteral("Vct1"));
    const QDate classes = dependant.date(QStringLiteral("Vct2"));
    if (classes.isValid() && (!due.isValid() || classes > due))
        due = classes;
    return due;
}

// True when the holder's oldest pendency bars the dependant; the refusal has been given.
bool refusedForHolderPendency(DecisionRun &run, const TableRow &dependant)
{
    const std::optional<qint64> days =
        diasPendenciaMaisAntiga(dependant.integer(QStringLiteral("codaluno")), QStringLiteral("ALUNO"));
    // No pendency, or one whose age in days is within the TEMPOEXTRAPEND tolerance as judged by
    // beyondTolerance, lets the other checks go on.
    if (!days || !beyondTolerance(*days, run.configuracao(QStringLiteral("TEMPOEXTRAPEND"))))
        return false;
    // The age goes on the display line as "(P<days>)" and in the big message as "(TIT P<days>)"
    // followed by the dependant's name; for example, 12 days shows "P12".
    const QString message = run.snapshot().MensagemBarradoPendencia;
    const QString age = QString::number(*days);
    run.setDisplayLine(1, message + QStringLiteral(" (P") + age + QLatin1Char(')'));
    run.bigMessage(message + QStringLiteral(" (TIT P") + age + QLatin1Char(')') + CrLf
                   + dependant.text(QStringLiteral("Nome")));
    run.AvisoAcessoNegado(TextoNegacao(message, QLatin1Char('P') + age));
    return true;
}

} // namespace

void DependentePorChave(DecisionRun &run, const QString &chave)
{
    // RsAcesso is filled through the reference, so later steps and the history read this
    // dependant's row; an empty result replaces whatever the row held before.
    TableRow &dependant = run.state().RsAcesso;
    dependant = TableRow::firstOf(
        QStringLiteral("SELECT d.*, a.Nome AS NomeAluno, a.vctoPlano AS Vct1, a.VctoTurmas AS Vct2 "
                       "FROM dependentes d, alunos a WHERE d.chave = ? AND d.codaluno = a.Codigo LIMIT 1"),
        {wholeNumber(chave)});
    // The row is empty when the key matches no dependant or the dependant's codaluno has no alunos
    // row, since the join needs both.
    if (dependant.isEmpty()) {
        run.bigMessage(QStringLiteral("DEPENDENTE EXCLUÍDO"));
        run.AvisoAcessoNegado(QStringLiteral("DEPENDENTE      EXCLUIDO        "));
        return;
    }
    const QString nome = dependant.text(QStringLiteral("Nome"));
    const QString codaluno = QString::number(dependant.integer(QStringLiteral("codaluno")));
    run.services().screen.setLabel(core::Screen::Label::Tempo, QStringLiteral("DEPENDENTE {") + codaluno
                                                                   + QStringLiteral("} ") + nome.trimmed().toUpper()
                                                                   + CrLf + run.timeLine());
    // The pendency check runs before the due-date checks, so a holder with an old pendency is
    // refused for it even when the enrolment is current.
    if (refusedForHolderPendency(run, dependant))
        return;

    const QDate due = holderDueDate(dependant);
    if (!due.isValid()) {
        run.bigMessage(QStringLiteral("DEPENDENTE - TITULAR SEM DATA DE VENCIMENTO"));
        run.AvisoAcessoNegado(QStringLiteral("DEPENDENTE      TIT SEM VCTO    "));
        return;
    }
    // A due date of today still passes; the refusal starts the day after.
    if (core::Clock::today() > due) {
        run.bigMessage(QStringLiteral("DEPENDENTE - MATRÍCULA DO TITULAR VENCIDA"));
        run.AvisoAcessoNegado(QStringLiteral("DEPENDENTE      MATRIC VENCIDA  "));
        return;
    }
    run.bigMessage(QStringLiteral("DEPENDENTE DE ALUNO") + CrLf + nome.trimmed().toUpper());
    run.yield();
    if (run.LiberaAcesso(TextoLiberacao(nome, Dependente)))
        run.GravaHistorico({QStringLiteral("Acesso de dependente :") + nome, codaluno, {}, {}});
}

} // namespace decision
