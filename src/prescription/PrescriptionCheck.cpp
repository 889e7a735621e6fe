/*
 * Runs the workout check for an admitted member and reports the outcome as WorkoutFlags.
 * VerificarPrescricoes wraps check, so a DatabaseError or std::exception becomes one error-log
 * line and the flags gathered so far are returned. check goes on only with the check setting on
 * and a pending workout, and it marks a sheet printed today from the history. It prints only for
 * one of the six known layouts when nothing was printed today. Direct mode prints and then shows a
 * notice; ask mode prints only after a confirmation.
 */
#include "prescription/PrescriptionCheck.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/ModalSeam.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SqlDialect.h"
#include "prescription/FormConfirma.h"
#include "prescription/Prescription.h"
#include "prescription/PrintConfirmation.h"
#include "prescription/WorkoutPrint.h"

#include <QCoreApplication>
#include <QLabel>

namespace prescription {

namespace {

const QString Procedure = QStringLiteral("VerificarPrescricoes");
// The PrintLayout values that lead to printing. Any other value ends the check after the
// printed-today flags.
const QStringList Layouts{QStringLiteral("0"), QStringLiteral("1"),    QStringLiteral("2"),
                          QStringLiteral("3"), QStringLiteral("NOVO"), QStringLiteral("CFG")};

} // namespace

PrescriptionCheck::PrescriptionCheck(core::Screen &screen, PrintConfirmation &confirmation, const WorkoutPrint &print,
                                     QWidget *owner)
    : m_screen(screen)
    , m_confirmation(confirmation)
    , m_print(print)
    , m_owner(owner)
{
}

WorkoutFlags PrescriptionCheck::VerificarPrescricoes(qint64 codigoAluno)
{
    WorkoutFlags flags;
    try {
        check(codigoAluno, flags);
    } catch (const core::DatabaseError &error) {
        core::logError(Procedure, error.description(), error.number());
    } catch (const std::exception &error) {
        core::logError(Procedure, QString::fromLocal8Bit(error.what()));
    }
    return flags;
}

void PrescriptionCheck::check(qint64 codigoAluno, WorkoutFlags &flags)
{
    if (!core::key::PrescriptionCheck.on() || !PossuiTreinoPendente(codigoAluno))
        return;
    m_screen.MostraMensagem(QStringLiteral("Verificando treinos prescritos..."), {}, true, true);
    if (printedToday(codigoAluno)) {
        flags.PrescricaoJaImpressaHoje = true;
        flags.PrescricaoImpressa = true;
    }
    const QString layout = core::key::PrintLayout.value();
    if (!Layouts.contains(layout) || flags.PrescricaoJaImpressaHoje)
        return;

    const QString countLine = QStringLiteral("Faltam %1 sessões para a conclusão do seu programa de treinamento")
                                  .arg(SessoesRestantes(codigoAluno));
    if (core::key::PrintDirectly.on()) {
        printDirectly(codigoAluno, layout, countLine, flags);
    } else if (confirmed(countLine)) {
        // An unconfirmed form prints nothing and leaves the flags unchanged.
        m_print.ImprimirTreino(codigoAluno, layout, flags);
    }
}

bool PrescriptionCheck::printedToday(qint64 codigoAluno)
{
    // A history row for this member and today counts if its action equals the print action under
    // the NoCase collation. It also counts if the upper-cased action matches the pattern built
    // from "FEITO O TREINO*". The member code is bound as text.
    const QVariant found = core::queryValue(
        QStringLiteral("SELECT Aluno FROM \"HISTÓRICO\" WHERE (\"ação\" = ? COLLATE %1 "
                       "OR upper_br(\"ação\") LIKE %2 ESCAPE '\\') AND Aluno = ? AND Data = ? LIMIT 1")
            .arg(core::sql::NoCase, core::sql::literal(core::sql::likePattern(QStringLiteral("FEITO O TREINO*")))),
        {QStringLiteral("IMPRESSAO EXERCICIOS ACESSO"), QString::number(codigoAluno),
         core::sql::date(core::Clock::today())});
    // The value is valid only when a row was found.
    return found.isValid();
}

bool PrescriptionCheck::confirmed(const QString &countLine)
{
    // A finger event already queued before the form shows is no confirmation.
    QCoreApplication::processEvents();
    // A clear after each processEvents drops a confirmation set by events queued earlier. The
    // clear after building the form runs just before it is shown.
    m_confirmation.clear();
    QCoreApplication::processEvents();
    m_confirmation.clear();
    FormConfirma form(m_confirmation, m_owner);
    form.LblQuantos().setText(countLine);
    m_confirmation.clear();
    core::execModal(form);
    // The dialog's result is not used; the confirmation state is the answer.
    return m_confirmation.isSet();
}

void PrescriptionCheck::printDirectly(qint64 codigoAluno, const QString &layout, const QString &countLine,
                                      WorkoutFlags &flags)
{
    // The notice tells what the printer did, so it comes after the print.
    try {
        m_print.ImprimirTreino(codigoAluno, layout, flags);
    } catch (...) {
        // When the print throws, the notice still shows "not printed" before the exception goes on
        // to VerificarPrescricoes' log.
        showDirect(countLine, false);
        throw;
    }
    showDirect(countLine, flags.PrescricaoImpressa);
}

void PrescriptionCheck::showDirect(const QString &countLine, bool printed)
{
    FormConfirma form(m_confirmation, m_owner);
    // The notice counts down from 3 instead of the form's 5.
    form.LblTempo().setText(QStringLiteral("3"));
    form.Label1().setText(printed ? PrintedNotice : NotPrintedNotice);
    form.LblQuantos().setText(countLine);
    core::execModal(form);
}

} // namespace prescription
