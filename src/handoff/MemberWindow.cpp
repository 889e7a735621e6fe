/*
 * Fills and shows the member information window for an access and closes it on the next key.
 * form() creates the form on first use, and this object deletes it. verificaAvisos(),
 * verificaAvisosVisitante(), verificaAcessoManual() and fillPassport() each set its label pairs
 * from a person row, the decision state and the settings, run further lookups, send a card and
 * clear the main window's message. showModal() then runs the form modal over the main window. A
 * typed key ends the access through endAccessByKey(), which unloads the form and forwards digits
 * to the PIN box.
 */
#include "handoff/MemberWindow.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SqlDialect.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionState.h"
#include "decision/TableRow.h"
#include "handoff/MemberWindowDueText.h"
#include "handoff/MemberWindowForm.h"
#include "handoff/PhotoStretch.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <optional>

namespace handoff {

namespace {

using decision::TableRow;
using Pair = MemberInfoForm::Pair;

// With AcessoTreinoFim on, 5 workouts left shows the change notice and 6 does not.
constexpr int FewWorkoutsLeft = 5;
// loadAdjustedRecently() compares Data with >=, so a row from exactly 5 days ago still counts.
constexpr int LoadAdjustmentDays = 5;
// A character of the workout sequence below this code (Windows-1252) is a workout still to do.
constexpr unsigned char DoneWorkoutCode = 93;
// Matched against "usuário" with the dialect's case-insensitive collation.
const QString PrescriptionSystemUser = QStringLiteral("SISTEMA DE PRESCRIÇÃO (PRESCRICAO)");
// Compared with an upper-cased prefix of the action of the same length.
const QString WorkoutChangeAction = QStringLiteral("REGISTRO DE PRESCRIÇÃO - TROCA");

// A column the window cannot do without: Null fails the filling, as a missing column does.
QString requiredText(const TableRow &row, const QString &column)
{
    const QVariant value = row.value(column);
    // Only a null value throws; an empty string passes and shows an empty name.
    if (value.isNull())
        throw decision::DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                                        QStringLiteral("Uso inválido de Null (%1).").arg(column));
    return value.toString();
}

QString kindDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yy"));
}

QString debtDate(const QVariant &value)
{
    const QDate date = core::dateFromSql(value);
    // A value that does not parse as a date is shown as it stands instead of being dropped.
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : value.toString();
}

// The workouts still to do in the member's prescription; none without a sequence.
std::optional<int> workoutsToDo(qint64 codigo)
{
    // Only one prescription row is read, and LIMIT 1 without ORDER BY leaves the choice to the
    // database.
    const TableRow row = TableRow::firstOf(
        QStringLiteral("SELECT Sequencia FROM PrescricaoEspecifica WHERE CodigoAluno = ? LIMIT 1"), {codigo});
    if (row.isEmpty())
        return std::nullopt;
    // Converted to Windows-1252 so each character is one byte to compare with DoneWorkoutCode.
    const QByteArray sequence = core::toWindows1252(row.text(QStringLiteral("Sequencia")));
    // An empty sequence means nothing to count, not zero left, so no notice is shown.
    if (sequence.isEmpty())
        return std::nullopt;
    // The unsigned char cast keeps bytes above 127 from turning negative and counting as workouts
    // to do.
    return static_cast<int>(std::count_if(sequence.begin(), sequence.end(),
                                          [](char c) { return static_cast<unsigned char>(c) < DoneWorkoutCode; }));
}

// The prescription system wrote a row for the member in the last days that is no workout change.
bool loadAdjustedRecently(qint64 codigo)
{
    // Aluno is compared as text, so the code is passed through QString::number.
    const TableRow row = TableRow::firstOf(
        QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" WHERE \"usuário\" = ? COLLATE %1 AND Aluno = ? "
                       "AND Data >= ? LIMIT 1")
            .arg(core::sql::NoCase),
        {PrescriptionSystemUser, QString::number(codigo),
         core::sql::date(core::Clock::today().addDays(-LoadAdjustmentDays))});
    if (row.isEmpty())
        return false;
    const QVariant action = row.value(QStringLiteral("ação"));
    // Only the first matching row is looked at. A null action counts as no adjustment, and any
    // action whose upper-cased prefix is not the workout-change text counts as one.
    return !action.isNull() && core::upper(action.toString().left(WorkoutChangeAction.size())) != WorkoutChangeAction;
}

// A manual release serves one entry: the row shown goes. One already gone changes nothing.
void deleteManualRelease(const TableRow &row)
{
    // The delete runs inside trapErrors under this procedure name.
    core::trapErrors(QStringLiteral("verificaAcessoManual"), [&row] {
        // IS treats two NULLs as equal, so a row with null columns still matches. The subquery
        // picks a single rowid, so of identical rows only one goes.
        core::runQuery(QStringLiteral("DELETE FROM \"AcessoApósVcto\" WHERE rowid = (SELECT rowid "
                                      "FROM \"AcessoApósVcto\" WHERE senha IS ? AND Nome IS ? AND foto IS ? "
                                      "AND nrodoacesso IS ? LIMIT 1)"),
                       {row.value(QStringLiteral("senha")), row.value(QStringLiteral("Nome")),
                        row.value(QStringLiteral("foto")), row.value(QStringLiteral("nrodoacesso"))});
    });
}

} // namespace

MemberInfoWindow::MemberInfoWindow(Dependencies dependencies) : m_deps(std::move(dependencies))
{
}

MemberInfoWindow::~MemberInfoWindow()
{
    // Deleting a null pointer does nothing, so a form never built or already unloaded needs no
    // check.
    delete m_form.data();
}

MemberInfoForm &MemberInfoWindow::form()
{
    if (!m_form) {
        // Built lazily with the main window as parent and its layout scale, so the key connection
        // is made once per form.
        m_form = new MemberInfoForm(m_deps.mainWindow.layoutScale(), &m_deps.mainWindow);
        QObject::connect(m_form, &MemberInfoForm::characterTyped, m_form,
                         [this](int key, const QString &text) { endAccessByKey(key, text); });
    }
    return *m_form;
}

void MemberInfoWindow::unload()
{
    if (!m_form)
        return;
    MemberInfoForm *form = m_form;
    // m_form is cleared before done() so form() builds a fresh form next time. deleteLater() waits
    // for the event loop because this can run from the form's own key signal.
    m_form = nullptr;
    form->done(QDialog::Rejected);
    form->deleteLater();
}

void MemberInfoWindow::showModal()
{
    // Keys typed while the station waited (on the database, on a turnstile) are still queued for
    // the main window, and a modal window over it would drop them: they reach the PIN box first,
    // where a PIN waits for its turn. The access holds the turn, so nothing else starts here.
    QCoreApplication::processEvents();
    MemberInfoForm &shown = form();
    shown.placeOver(*m_deps.mainWindow.lblBorda());
    // The window keeps every click off the main window while it is open: the toolbar's manual
    // release shows that it cannot be clicked meanwhile.
    const QPointer<QAction> manualRelease = m_deps.mainWindow.fechaButton(core::MainWindow::LiberarAcessoButton);
    // The enabled state is saved and restored after the modal run, so a button that was already
    // disabled stays disabled. The QPointer check covers an action destroyed meanwhile.
    const bool enabled = manualRelease->isEnabled();
    manualRelease->setEnabled(false);
    const auto restored = qScopeGuard([manualRelease, enabled] {
        if (manualRelease)
            manualRelease->setEnabled(enabled);
    });
    core::execModal(shown);
}

void MemberInfoWindow::endAccessByKey(int key, const QString &text)
{
    core::trapErrors(QStringLiteral("formInfo_KeyPress"), [this] {
        if (m_deps.endAccess)
            m_deps.endAccess();
    });
    // The unload and the digit forwarding come only after endAccess has run.
    unload();
    // The next person's first digit closed the window: their PIN stays whole.
    if (core::isDigitsOnly(text) && m_deps.typeIntoPinBox)
        m_deps.typeIntoPinBox(key, text);
}

void MemberInfoWindow::verificaAvisos(TableRow &pessoa, const QString &tipo)
{
    MemberInfoForm &f = form();
    // storedKind keeps its case for the card. The upper-cased copy drives the branches, with
    // "PERSONAL TRAINER" folded into "PERSONAL".
    const QString storedKind = pessoa.text(QStringLiteral("Tipo"));
    QString kind = core::upper(storedKind);
    if (kind == QLatin1String("PERSONAL TRAINER"))
        kind = QStringLiteral("PERSONAL");
    const qint64 codigo = pessoa.integer(QStringLiteral("código"));

    // Reset to "-" first because the form is reused, so a person without workout or debt text does
    // not show the previous person's.
    f.label(Pair::Treino, 1)->setText(QStringLiteral("-"));
    f.lblPontos()->clear();
    // Kinds starting with A get the workout texts and the activity. Every kind not starting with U
    // gets the debt check.
    if (kind.startsWith(QLatin1Char('A')))
        showWorkoutTexts(codigo);
    if (!kind.startsWith(QLatin1Char('U')))
        showDebt(codigo, kind);

    const QString ownMessage = pessoa.text(QStringLiteral("msgavisos"));
    // The person's own message wins. Without one, the first-access message shows only on a first
    // access.
    if (!ownMessage.isEmpty() || m_deps.decision.PrimeiroAcesso) {
        f.setPairVisible(Pair::Aviso3, true);
        f.setPairText(Pair::Aviso3,
                      ownMessage.isEmpty() ? m_deps.settings.MensagemPrimeiroAcesso : core::upper(ownMessage));
    }

    // A null Nome throws here, after the warnings above were already set on the form.
    const QString nome = requiredText(pessoa, QStringLiteral("Nome"));
    showName(nome);
    const QString foto = pessoa.text(QStringLiteral("foto"));
    showPhoto(foto);
    sendCard(nome, storedKind, foto, QStringLiteral("LIVRE"));

    DueWarnings warnings;
    // Only an exact ALUNO gets due dates and mileage; another kind starting with A got the workout
    // texts but no due warnings.
    if (kind == QLatin1String("ALUNO"))
        warnings = showMemberKind(pessoa, codigo);
    else if (kind == QStringLiteral("USUÁRIO"))
        f.setPairText(Pair::Tipo, QStringLiteral("USUÁRIO"));
    else if (kind == QLatin1String("PERSONAL"))
        warnings.plan = showTrainerKind(pessoa);
    showDueWarnings(warnings);

    // A type given by the caller overrides the kind text and hides both due warnings that
    // showDueWarnings() may have shown.
    if (!tipo.isEmpty()) {
        f.setPairText(Pair::Tipo, core::upper(tipo));
        f.setPairVisible(Pair::Aviso1, false);
        f.setPairVisible(Pair::Aviso1T, false);
    }
    f.lblAtv()->setText(QStringLiteral("-"));
    if (kind.startsWith(QLatin1Char('A')))
        showActivity(codigo);
    clearScreenMessage();
}

void MemberInfoWindow::showWorkoutTexts(qint64 codigo)
{
    MemberInfoForm &f = form();
    const decision::DecisionState &state = m_deps.decision;
    f.setPairText(Pair::Treino,
                  state.MensagemSequenciaTreino.isEmpty() ? state.TextoPeriodoPlano : state.MensagemSequenciaTreino);
    // When the change notice is due, it returns before the load notice is checked.
    if (m_deps.settings.AcessoTreinoFim) {
        const std::optional<int> left = workoutsToDo(codigo);
        if (left && *left <= FewWorkoutsLeft) {
            f.showNotice(QStringLiteral("AGENDAR A TROCA DE TREINO"), true);
            return;
        }
    }
    if (m_deps.settings.AcessoTrocaCarga && loadAdjustedRecently(codigo))
        f.showNotice(QStringLiteral("SUA CARGA FOI AJUSTADA"), false);
}

void MemberInfoWindow::showDebt(qint64 codigo, const QString &kind)
{
    // The earliest debt for this code and the folded, upper-cased kind.
    const TableRow debt = TableRow::firstOf(
        QStringLiteral("SELECT codigo, Data FROM \"pendência\" WHERE codigo = ? AND tipo = ? ORDER BY Data LIMIT 1"),
        {codigo, kind});
    if (debt.isEmpty())
        return;
    MemberInfoForm &f = form();
    f.setPairVisible(Pair::Aviso2, true);
    f.setPairText(Pair::Aviso2, core::upper(m_deps.settings.MensagemPendencia));
    // The next-debt date replaces the workout text set just before for kinds starting with A.
    if (m_deps.settings.MostrarUltimaPendencia)
        f.setPairText(Pair::Treino, QStringLiteral("PROX. PEND. ") + debtDate(debt.value(QStringLiteral("Data"))));
}

MemberInfoWindow::DueWarnings MemberInfoWindow::showMemberKind(const TableRow &pessoa, qint64 codigo)
{
    // This runs after showName(), so a non-blank nickname replaces the full name shown.
    if (core::key::Nickname.on())
        showNickname(codigo);
    DueWarnings warnings;
    warnings.mileage = showBirthdayAndMileage(codigo);

    const QDate today = core::Clock::today();
    const int daysBefore = m_deps.settings.TempoRestante;
    const QDate plan = pessoa.date(QStringLiteral("datavencimento"));
    const QDate classes = pessoa.date(QStringLiteral("datavencimentoturma"));
    QStringList dueDates;
    if (plan.isValid()) {
        // Each valid due date adds a warning text and a dd/MM/yy entry. With both dates and
        // MostrarDataVencContAcesso on, the Tipo pair shows the two joined by a comma; with the
        // setting on and no valid date, it is empty.
        warnings.plan = textoVencimento(DueKind::Plan, DiasVencimento(plan, today), daysBefore);
        dueDates.append(kindDate(plan));
    }
    if (classes.isValid()) {
        warnings.classes = textoVencimento(DueKind::Classes, DiasVencimento(classes, today), daysBefore);
        dueDates.append(kindDate(classes));
    }
    form().setPairText(Pair::Tipo, m_deps.settings.MostrarDataVencContAcesso ? dueDates.join(QLatin1Char(','))
                                                                             : QStringLiteral("ALUNO"));
    return warnings;
}

QString MemberInfoWindow::showTrainerKind(const TableRow &pessoa)
{
    MemberInfoForm &f = form();
    // Free trainer access shows no date and returns no due text.
    if (m_deps.settings.AcessoLivrePersonal) {
        f.setPairText(Pair::Tipo, QStringLiteral("PERSONAL (LIVRE)"));
        return {};
    }
    // A trainer without a due date gets no due text, as a member does.
    const QDate due = pessoa.date(QStringLiteral("datavencimento"));
    QString kindText = QStringLiteral("PERSONAL");
    if (due.isValid() && m_deps.settings.MostrarDataVencContAcesso)
        kindText += QLatin1Char(' ') + kindDate(due);
    f.setPairText(Pair::Tipo, kindText);
    if (!due.isValid())
        return {};
    return textoVencimento(DueKind::TrainerEnrolment, DiasVencimento(due, core::Clock::today()),
                           m_deps.settings.TempoRestante);
}

void MemberInfoWindow::showNickname(qint64 codigo)
{
    const TableRow row =
        TableRow::firstOf(QStringLiteral("SELECT apelido FROM alunos WHERE Codigo = ? LIMIT 1"), {codigo});
    if (row.isEmpty())
        return;
    const QString apelido = row.text(QStringLiteral("apelido"));
    if (!apelido.trimmed().isEmpty())
        showName(apelido);
}

QString MemberInfoWindow::showBirthdayAndMileage(qint64 codigo)
{
    const TableRow row =
        TableRow::firstOf(QStringLiteral("SELECT DataNasc, milhagem FROM alunos WHERE Codigo = ? LIMIT 1"), {codigo});
    if (row.isEmpty())
        return {};
    const QDate born = row.date(QStringLiteral("DataNasc"));
    const QDate today = core::Clock::today();
    if (born.isValid() && born.month() == today.month() && born.day() == today.day()) {
        // Shown on the main window when the month and day match, whatever the year; nothing here
        // hides it again.
        m_deps.mainWindow.picAniversario()->show();
    }
    const QString milhagem = row.text(QStringLiteral("milhagem"));
    bool number = false;
    // The value must parse and round to at least 1. Default rounding is to nearest even, so "0.4"
    // and "0.5" give nothing and "1.5" gives "1.5 MILHAS ", the text untrimmed.
    const double miles = milhagem.trimmed().toDouble(&number);
    if (!number || std::nearbyint(miles) < 1)
        return {};
    return milhagem + QStringLiteral(" MILHAS ");
}

void MemberInfoWindow::showDueWarnings(const DueWarnings &warnings)
{
    MemberInfoForm &f = form();
    if (!warnings.plan.isEmpty()) {
        f.setPairVisible(Pair::Aviso1, true);
        f.setPairText(Pair::Aviso1, warnings.plan);
    }
    if (!warnings.classes.isEmpty()) {
        f.setPairVisible(Pair::Aviso1T, true);
        f.setPairText(Pair::Aviso1T, warnings.classes);
    }
    if (!warnings.mileage.isEmpty()) {
        // The mileage goes in front of both labels of the Aviso1A pair, a "-" placeholder being
        // dropped first, so "-" becomes "12 MILHAS ".
        for (int index : {0, 1}) {
            QLabel *line = f.label(Pair::Aviso1A, index);
            line->show();
            const QString current = line->text() == QLatin1String("-") ? QString() : line->text();
            line->setText(warnings.mileage + current);
        }
    }
    const decision::DecisionState &state = m_deps.decision;
    // A printed prescription sets the Aviso1A pair text over the mileage just put there.
    if (state.PrescricaoImpressa) {
        f.setPairVisible(Pair::Aviso1A, true);
        f.setPairText(Pair::Aviso1A, state.PrescricaoJaImpressaHoje ? QStringLiteral("PRESCRIÇÃO JÁ IMPRESSA HOJE")
                                                                    : QStringLiteral("PRESCRIÇÃO IMPRESSA"));
    }
}

void MemberInfoWindow::showActivity(qint64 codigo)
{
    // The latest enrolment by due date, ties broken by geral_tipo; with none, the "-" set earlier
    // stays.
    const TableRow row =
        TableRow::firstOf(QStringLiteral("SELECT geral_nome FROM log_maximo_mat_remat WHERE codaluno = ? "
                                         "ORDER BY Geral_Vencimento DESC, geral_tipo LIMIT 1"),
                          {codigo});
    if (!row.isEmpty())
        form().lblAtv()->setText(core::upper(row.text(QStringLiteral("geral_nome"))));
}

void MemberInfoWindow::verificaAvisosVisitante(TableRow &pessoa, const QString &tipo)
{
    MemberInfoForm &f = form();
    f.lblPontos()->clear();
    // A type given by the caller replaces VISITANTE and empties the visit count.
    if (!tipo.isEmpty()) {
        f.setPairText(Pair::Tipo, tipo);
        f.setPairText(Pair::Aviso1, {});
    } else {
        f.setPairText(Pair::Tipo, QStringLiteral("VISITANTE"));
        // The count comes from the decision's RsAluno row, not from pessoa; "3" gives "3ª VISITA".
        const QString visits = m_deps.decision.RsAluno.text(QStringLiteral("visitas"));
        f.setPairText(Pair::Aviso1, visits + QStringLiteral("ª VISITA"));
    }
    const QString foto = pessoa.text(QStringLiteral("foto"));
    // Aviso1 is shown even when emptied above.
    f.setPairVisible(Pair::Aviso1, true);
    const QString nome = requiredText(pessoa, QStringLiteral("Nome"));
    showName(nome);
    sendCard(nome, QStringLiteral("Visitante"), foto, QStringLiteral("VISITANTE"));
    showPhoto(foto);
    if (m_deps.decision.PrimeiroAcesso)
        f.setPairText(Pair::Aviso3, m_deps.settings.MensagemPrimeiroAcesso);
    clearScreenMessage();
}

void MemberInfoWindow::verificaAcessoManual()
{
    MemberInfoForm &f = form();
    // If Nome is null, requiredText throws before deleteManualRelease(), so the manual-release row
    // stays.
    const TableRow &row = m_deps.decision.RsAcessoManual;
    f.lblPontos()->clear();
    f.setPairText(Pair::Tipo, QStringLiteral("ALUNO"));
    const QString nome = requiredText(row, QStringLiteral("Nome"));
    showName(nome);
    const QString numero = row.text(QStringLiteral("nrodoacesso"));
    f.setPairVisible(Pair::Aviso1, true);
    // An access number of "2" reads "2ª LIBERAÇÃO MANUAL APÓS O VENCIMENTO".
    f.setPairText(Pair::Aviso1, numero + QStringLiteral("ª LIBERAÇÃO MANUAL APÓS O VENCIMENTO"));
    const QString foto = row.text(QStringLiteral("foto"));
    sendCard(nome, QStringLiteral("Aluno"), foto, numero + QStringLiteral(" ACESSO MANUAL"));
    showPhoto(foto);
    if (m_deps.decision.PrimeiroAcesso)
        f.setPairText(Pair::Aviso3, m_deps.settings.MensagemPrimeiroAcesso);
    deleteManualRelease(row);
    clearScreenMessage();
}

void MemberInfoWindow::fillPassport(const decision::PassportWindowText &text)
{
    MemberInfoForm &f = form();
    f.label(Pair::Nome, 0)->setText(text.lblNome0);
    f.label(Pair::Nome, 1)->setText(text.lblNome1);
    f.setPairText(Pair::Tipo, text.lblTipo);
    f.setPairText(Pair::Aviso1, text.lblAviso1);
    f.setPairText(Pair::Treino, text.lblTreino);
    f.setPairText(Pair::Aviso1A, text.lblAviso1A);
    MemberInfoForm::setTextColour(*f.label(Pair::Aviso1A, 0), Qt::black);
    // The passport photo is loaded from text.foto as given, without the photo-folder check that
    // showPhoto() makes.
    if (!text.foto.isEmpty())
        CarregaFotoStretch(text.foto, *f.imgFoto());
}

void MemberInfoWindow::showName(const QString &nome)
{
    MemberInfoForm &f = form();
    const QString shown = core::upper(nome);
    f.setPairText(Pair::Nome, shown);
    // With FirstNameOnly on, the second label shows just the first name while the first keeps the
    // full upper-cased name.
    if (core::key::FirstNameOnly.on())
        f.label(Pair::Nome, 1)->setText(core::PrimeiroNome(shown));
}

void MemberInfoWindow::showPhoto(const QString &foto)
{
    if (foto.isEmpty())
        return;
    // An empty path is taken as a name leading outside the photo folder; it is logged and no photo
    // is loaded.
    const QString path = core::fileInFolder(m_deps.photoFolder(), foto);
    if (path.isEmpty()) {
        core::logError(QStringLiteral("CarregaFotoStretch"),
                       QStringLiteral("Nome de foto fora da pasta de fotos: %1").arg(foto));
        return;
    }
    CarregaFotoStretch(path, *form().imgFoto());
}

void MemberInfoWindow::sendCard(const QString &nome, const QString &kind, const QString &foto, const QString &situation)
{
    // Without a sendCard callback nothing is sent. Otherwise the card is stamped with the current
    // moment to the second.
    if (m_deps.sendCard)
        m_deps.sendCard(core::Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")), nome, kind, foto, situation);
}

void MemberInfoWindow::clearScreenMessage()
{
    // Runs at the end of each filling, so the main window's message does not stay up beside the
    // window.
    m_deps.mainWindow.lblMensagem()->clear();
}

} // namespace handoff
