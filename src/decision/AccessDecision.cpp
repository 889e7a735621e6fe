/*
 * Decides an access attempt from the text in the PIN box. TESTA_ACESSO takes the text and empties
 * the box, then decides at once if the access turn is free, or queues the text once until it is.
 * decideOnce holds the turn and the PIN box for the whole run. runDecision settles leftover
 * writes, runs decide inside a DecisionRun and commits its writes; when the claim was taken
 * elsewhere it drops them, and any other failure is reported. decide picks a numeric or a
 * kind-letter path; each looks the person up and ends in the found stages, the not-found stages or
 * a refusal.
 */
#include "decision/AccessDecision.h"

#include "core/AccessTurn.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "core/database/Database.h"
#include "core/database/UnsettledWrites.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Dependants.h"
#include "decision/OtherUnitPin.h"
#include "decision/OutsourcedWorkers.h"
#include "decision/RepeatedAccess.h"
#include "decision/StaffAndTrainers.h"
#include "decision/StageOrder.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <utility>

namespace decision {

namespace {

// Error-text steps of the frame; the stages carry their own.
enum Step {
    // run.at records the step before each part; on failure the step is shown and logged as "na
    // linha".
    StepLocating = 10,
    StepReset = 20,
    StepReadBox = 30,
    StepZeroFill = 100,
    StepOtherUnit = 110,
    StepAcessoBySenha = 120,
    StepOutsourcedBySenha = 130,
    StepKindLetter = 200,
    StepOutsourcedByKey = 210,
    StepDependantByKey = 220,
    StepAcessoByCode = 230,
    StepFound = 300,
    StepFoundLabels = 310,
    StepFoundKind = 330,
    StepNotFoundLookUp = 700,
};

// Its result, in capitals, is matched against acesso's Tipo without regard to case; any letter but
// A, U or P gives an empty kind.
QString kindText(QChar letter)
{
    switch (letter.toUpper().unicode()) {
    case 'A':
        return QStringLiteral("ALUNO");
    case 'U':
        return QStringLiteral("Usuário");
    case 'P':
        return QStringLiteral("Personal trainer");
    default:
        return {};
    }
}

// The word LblTempo shows for a kind of person.
QString kindWord(const QString &tipo)
{
    // Only the first letter counts: an unknown letter is shown as itself, so "X..." shows "X", and
    // an empty tipo shows nothing.
    const QString letter = tipo.left(1).toUpper();
    if (letter == QLatin1String("A"))
        return QStringLiteral("ALUNO");
    if (letter == QLatin1String("U"))
        return QStringLiteral("USUÁRIO");
    if (letter == QLatin1String("P"))
        return QStringLiteral("PERSONAL");
    return letter;
}

} // namespace

AccessDecision::AccessDecision(const Services &services, DecisionState &state) : m_services(services), m_state(state)
{
}

core::AccessTurn &AccessDecision::turn()
{
    // Without a shared turn, the decision uses its own.
    return m_services.turn ? *m_services.turn : m_ownTurn;
}

void AccessDecision::TESTA_ACESSO()
{
    // The box's text is taken once: an Enter or a sixth digit that follows finds it empty.
    const QString box = m_services.screen.pin();
    if (!box.isEmpty())
        m_services.screen.setPin({});
    if (turn().free()) {
        decideOnce(box);
        return;
    }
    // Decided in its turn, once however often it was handed over meanwhile.
    if (box.isEmpty() || m_waiting.contains(box))
        return;
    m_waiting.append(box);
    turn().whenFree([this, box] {
        // The text leaves the queue before its decision runs, so the same text typed during that
        // decision can queue again.
        m_waiting.removeOne(box);
        decideOnce(box);
    });
}

void AccessDecision::decideOnce(const QString &box)
{
    // m_running is true for the run and goes back to its earlier value on any exit, a throw
    // included.
    const QScopedValueRollback busy(m_running, true);
    const core::AccessTurn::Hold held = turn().hold();
    m_services.screen.holdPin(true);
    // The guard releases the PIN box however the run ends.
    const auto released = qScopeGuard([this] { m_services.screen.holdPin(false); });
    runDecision(box);
}

void AccessDecision::runDecision(const QString &box)
{
    // Both objects live until the decision ends, covering every read and write it makes.
    const core::IniFile::SameVersion settingsOfThisDecision;
    // A member waits for a database another program holds once, not at every write.
    const core::OneLockWait waitsOnce;
    DecisionRun run(m_services, m_state);
    m_state.PrescricaoImpressa = false;
    m_state.PrescricaoJaImpressaHoje = false;
    // What a decision that lost its answer may have written goes before anything is read.
    core::UnsettledWrites::settle();
    try {
        try {
            decide(run, box);
            // Writes are committed only when decide returns without throwing.
            run.writes().commit();
        } catch (const core::ClaimTaken &) {
            // Another station admitted the person since the block read the stamp: nothing of
            // this decision is written and the person gets the block's refusal.
            run.writes().drop();
            refuseAdmittedElsewhere(run);
        }
    } catch (const std::exception &failure) {
        // Any other std::exception, from decide, the commit, the drop or the refusal, ends here.
        handleFailure(run, failure);
    }
}

void AccessDecision::decide(DecisionRun &run, const QString &box)
{
    run.at(StepLocating);
    run.statusText(QStringLiteral("Localizando, aguarde..."));
    run.at(StepReset);
    // An hour of 0 drops the pending clear, so the text now shown stays on screen.
    m_services.screen.setHoraMensagem(0);
    m_state.TextoPeriodoPlano.clear();
    m_state.MensagemSequenciaTreino.clear();
    m_services.panels.clearPartnerStatus();

    run.at(StepReadBox);
    // An empty box empties the big message and decides nothing.
    if (box.isEmpty()) {
        run.bigMessage({});
        return;
    }
    run.setIdentification(box);
    // A text of digits alone is a PIN; anything else starts with a kind letter.
    if (core::isDigitsOnly(box))
        numericPath(run);
    else
        kindLetterPath(run);
}

void AccessDecision::numericPath(DecisionRun &run)
{
    run.at(StepZeroFill);
    // With ZeroFilledPin on, "123" becomes "000123"; six or more digits are kept as typed.
    if (core::key::ZeroFilledPin.on() && run.identification().size() < 6)
        run.setIdentification(run.identification().rightJustified(6, QLatin1Char('0')));
    run.at(StepOtherUnit);
    // A PIN belonging to another unit ends the decision here once that call handles it.
    if (AcessoOutraUnidadePorSenha(run, run.identification()))
        return;
    run.at(StepAcessoBySenha);
    m_state.RsAcesso = TableRow::first(QStringLiteral("acesso"), QStringLiteral("senha = ?"), {run.identification()});
    if (!m_state.RsAcesso.isEmpty()) {
        foundPath(run);
        return;
    }
    run.at(StepOutsourcedBySenha);
    if (TerceirizadoPorSenha(run))
        return;
    // Not found in acesso or among outsourced workers, the PIN is looked up in alunos.
    notFoundPath(run, QStringLiteral("senha = ?"), run.identification());
}

void AccessDecision::kindLetterPath(DecisionRun &run)
{
    run.at(StepKindLetter);
    const QString identification = run.identification();
    // LblTempo shows the identification as typed while the lookup runs.
    m_services.screen.setLabel(core::Screen::Label::Tempo, identification);
    // The box is not empty on this path, so at(0) exists; the letter is taken in either case.
    const QChar letter = identification.at(0).toUpper();
    const QString rest = identification.mid(1);
    if (letter == QLatin1Char('T')) {
        run.at(StepOutsourcedByKey);
        TerceirizadoPorChave(run, rest);
        return;
    }
    if (letter == QLatin1Char('D')) {
        run.at(StepDependantByKey);
        DependentePorChave(run, rest);
        return;
    }
    if (!core::isDigitsOnly(rest)) {
        run.notIdentified();
        return;
    }
    run.at(StepAcessoByCode);
    // For example, "u42" looks up code 42 with the kind "USUÁRIO", matched without regard to case.
    const QString kind = kindText(letter).toUpper();
    const qint64 code = wholeNumber(rest);
    m_state.RsAcesso = TableRow::first(QStringLiteral("acesso"),
                                       QStringLiteral("\"código\" = ? AND Tipo = ? COLLATE BR_NOCASE"), {code, kind});
    if (!m_state.RsAcesso.isEmpty()) {
        foundPath(run);
        return;
    }
    // Only a member's code is tried in alunos; a user or trainer not found is refused as not
    // located.
    if (letter == QLatin1Char('A'))
        notFoundPath(run, QStringLiteral("Codigo = ?"), code);
    else
        run.notLocated();
}

void AccessDecision::foundPath(DecisionRun &run)
{
    run.setPath(DecisionRun::Path::Found);
    const TableRow &person = m_state.RsAcesso;
    run.at(StepFound);
    const QString tipo = person.text(QStringLiteral("Tipo"));
    const qint64 code = person.integer(QStringLiteral("código"));
    const QString nome = person.text(QStringLiteral("Nome"));
    // The person's code is the first letter of Tipo followed by codigo5 of the code, in capitals.
    m_state.CodigoPessoaAtual = (tipo.left(1) + codigo5(code)).toUpper();

    run.at(StepFoundLabels);
    // For example, a member with code 42 shows "ALUNO {42} ", the trimmed name in capitals, then
    // the run's time line.
    m_services.screen.setLabel(core::Screen::Label::Tempo, kindWord(tipo) + QStringLiteral(" {") + QString::number(code)
                                                               + QStringLiteral("} ") + nome.trimmed().toUpper() + CrLf
                                                               + run.timeLine());
    m_state.MensagemCatraca = {core::PrimeiroNome(nome), tipo.toUpper()};

    run.at(StepFoundKind);
    const QString kind = tipo.toUpper();
    // A Tipo matching none of these leaves the decision with its labels set and no stage run.
    if (kind == QStringLiteral("USUÁRIO"))
        PathUsuario(run);
    else if (kind == QLatin1String("PERSONAL TRAINER") || kind == QLatin1String("PERSONAL"))
        PathPersonal(run);
    else if (kind == QLatin1String("ALUNO"))
        memberStagesPath(run);
}

void AccessDecision::memberStagesPath(DecisionRun &run)
{
    // Only when the member stages end with ReleaseByClass is the release-by-class stage run after
    // them.
    if (runInOrder(run, memberStages()) == StageResult::ReleaseByClass)
        runInOrder(run, {releaseByClassStage()});
}

void AccessDecision::notFoundPath(DecisionRun &run, const QString &where, const QVariant &key)
{
    run.at(StepNotFoundLookUp);
    m_state.RsAluno = TableRow::first(QStringLiteral("alunos"), where, {key});
    if (m_state.RsAluno.isEmpty()) {
        run.notLocated();
        return;
    }
    run.setPath(DecisionRun::Path::NotFound);
    // Someone found only in alunos is always coded as a member, with the letter A.
    m_state.CodigoPessoaAtual = QLatin1Char('A') + codigo5(run.personCode());
    runInOrder(run, notFoundStages());
}

// The decision's one outcome when it failed: the writes it kept end with it, unwritten.
void AccessDecision::handleFailure(DecisionRun &run, const std::exception &failure)
{
    const QString text = core::errorText(failure);
    const QString step = QString::number(run.step());
    // The message stays off the display because noDevice is true.
    m_services.screen.MostraMensagem(QStringLiteral("ERRO ") + text + QStringLiteral(" na linha ") + step, {}, true);
    m_services.denialDisplay.AvisoAcessoNegado(TextoNegacao(QStringLiteral("ERRO"), QStringLiteral("LINHA ") + step));
    logDecisionError(text, run.step(), run.identification());
    m_services.panels.hidePartnerPictures();
}

} // namespace decision
