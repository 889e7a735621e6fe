#include "decision/DecisionRun.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionTexts.h"
#include "decision/ReleaseByClass.h"
#include "decision/RepeatedAccess.h"
#include "decision/Settings.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace decision {

namespace {

// Steps of the release sequence, for the error texts.
enum ReleaseStep {
    StepRepeatedAccess = 900,
    StepCountBeforeWorkout = 905,
    StepWorkout = 910,
    StepCountBeforeTurnstile = 915,
    StepRelease = 920,
    StepMemberWindow = 930,
    StepHistory = 940,
    StepLog = 950,
};

// What a stage reads of the person once per decision: read at the first stage that asks, then kept.
template<typename Rows>
const Rows &readOnce(std::optional<Rows> &kept, qint64 personCode)
{
    if (!kept)
        kept = Rows::read(personCode);
    return *kept;
}

} // namespace

DecisionRun::DecisionRun(const Services &services, DecisionState &state) : m_services(services), m_state(state)
{
}

QVariant DecisionRun::configuracao(const QString &column)
{
    if (!m_configuracoes)
        m_configuracoes = m_services.settings.configuracoes();
    return m_configuracoes->value(column);
}

const MemberPasses &DecisionRun::passes()
{
    return readOnce(m_passes, personCode());
}

PartnerClaim &DecisionRun::partnerClaim()
{
    if (m_partnerClaim) {
        if (m_partnerClaim->letGone()) {
            m_partnerClaim->holdAgain();
            if (m_partnerClaim->outcome() == PartnerClaim::Outcome::Held)
                forgetPasses();
        }
        return *m_partnerClaim;
    }
    // On a server the first read of the passes carries the claim.
    const qint64 codigo = personCode();
    if (!passesRead()) {
        if (const std::optional<core::MemberClaims::ServerTaking> taking = core::MemberClaims::takingOnServer(codigo)) {
            QVariant answer;
            m_passes = MemberPasses::read(codigo, *taking, &answer);
            if (answer.isValid()) {
                m_partnerClaim = std::make_unique<PartnerClaim>(codigo, core::MemberClaims::takenBy(codigo, answer));
                return *m_partnerClaim;
            }
        }
    }
    m_partnerClaim = std::make_unique<PartnerClaim>(codigo);
    if (m_partnerClaim->outcome() == PartnerClaim::Outcome::Held)
        forgetPasses();
    return *m_partnerClaim;
}

void DecisionRun::letGoOfPartnerClaim()
{
    if (m_partnerClaim)
        m_partnerClaim->letGo();
}

void DecisionRun::commitKeptWrites()
{
    // The outcome is reached: the partners are asked no more.
    letGoOfPartnerClaim();
    m_writes.commit();
}

const CustomScheduleAndExam &DecisionRun::customScheduleAndExam()
{
    return readOnce(m_customScheduleAndExam, personCode());
}

const ServiceAndEnrolment &DecisionRun::serviceAndEnrolment()
{
    return readOnce(m_serviceAndEnrolment, personCode());
}

TableRow &DecisionRun::person()
{
    return m_path == Path::NotFound ? m_state.RsAluno : m_state.RsAcesso;
}

QString DecisionRun::personName()
{
    return person().text(QStringLiteral("Nome"));
}

qint64 DecisionRun::personCode()
{
    return person().integer(m_path == Path::NotFound ? QStringLiteral("Codigo") : QStringLiteral("código"));
}

HistoryEntry DecisionRun::memberHistory(const QString &acao)
{
    return {acao, QString::number(personCode()), {}, {}};
}

void DecisionRun::statusText(const QString &text)
{
    m_services.screen.MostraMensagem(text, core::Screen::StatusStyle, false, true);
}

void DecisionRun::bigMessage(const QString &text, const QString &style)
{
    commitKeptWrites();
    m_services.screen.MostraMensagem(text, style);
}

void DecisionRun::setDisplayLine(int line, const QString &text)
{
    commitKeptWrites();
    m_state.MensagemCatraca.at(line) = text;
}

void DecisionRun::yield()
{
    QCoreApplication::processEvents();
}

void DecisionRun::GravaHistorico(const HistoryEntry &entry)
{
    commitKeptWrites();
    m_services.history.GravaHistorico(entry.acao, entry.aluno, entry.personal, entry.usuario);
}

void DecisionRun::EnviaLog(const QString &text)
{
    commitKeptWrites();
    m_services.realTimeLog.EnviaLog(text);
}

void DecisionRun::AvisoAcessoNegado(const QString &text)
{
    commitKeptWrites();
    m_services.denialDisplay.AvisoAcessoNegado(text);
}

bool DecisionRun::LiberaAcesso(const QString &textoLiberacao)
{
    if (turnstileReached(textoLiberacao))
        return true;
    bigMessage(CatracaNaoLiberada);
    return false;
}

bool DecisionRun::turnstileReached(const QString &textoLiberacao)
{
    commitKeptWrites();
    if (m_services.release.LiberaAcesso(textoLiberacao, false))
        return true;
    // Nobody passed: the stamp, points and counts of this access go as if it never was.
    m_writes.takeBackCommitted();
    return false;
}

QString DecisionRun::timeLine() const
{
    QString line = core::Clock::time().toString(QStringLiteral("HH:mm:ss"));
    if (m_services.panels.segundoBancoAberto())
        line += QStringLiteral(" DATA2");
    return line;
}

bool DecisionRun::release(const Release &release)
{
    const QString nome = personName();
    at(StepRepeatedAccess);
    if (release.repeatedAccessBlock && !VerificaAcessoSeguido(*this, QStringLiteral("ALUNO"), personCode()))
        return false;
    at(StepCountBeforeWorkout);
    if (release.expiryCount == ExpiryCount::BeforeWorkout)
        ContaAcessoAposVencimento(*this);
    // The kept writes go in first, before the workout check (which may print and records the
    // workout) and before the turnstile: a database that refuses them ends the decision in its
    // error handler before anything of the release is done, kept or sent.
    at(StepWorkout);
    // What the check printed is recorded with a release that reached its turnstile, and only then.
    auto sheetUnrecorded = qScopeGuard([this] { m_services.workoutCheck.dropPrinted(); });
    if (release.workoutCheck) {
        commitKeptWrites();
        m_services.workoutCheck.VerificarPrescricoes(personCode());
    }
    at(StepCountBeforeTurnstile);
    if (release.expiryCount == ExpiryCount::BeforeTurnstile)
        ContaAcessoAposVencimento(*this);
    at(StepRelease);
    commitKeptWrites();
    // The row carries the moment of the release and is kept from now on, whatever the window does.
    const HistoryEntry &row = release.history;
    const qint64 keptRow = m_services.history.keep(row.acao, row.aluno, row.personal, row.usuario, core::Clock::now());
    if (!LiberaAcesso(TextoLiberacao(nome, release.label))) {
        m_services.history.dropKept(keptRow);
        return true;
    }

    // The turnstile is open: whatever happens to the window, the access is recorded.
    sheetUnrecorded.dismiss();
    m_services.workoutCheck.recordPrinted();
    at(StepMemberWindow);
    try {
        fillAndShowMemberWindow(release);
    } catch (const std::exception &failure) {
        m_services.panels.setBordaVisible(true);
        logDecisionError(core::errorText(failure), step(), m_identification);
    }
    if (release.logBeforeHistory) {
        at(StepLog);
        EnviaLog(release.log);
    }
    at(StepHistory);
    m_services.history.writeKept(keptRow);
    if (!release.logBeforeHistory) {
        at(StepLog);
        EnviaLog(release.log);
    }
    return true;
}

void DecisionRun::fillAndShowMemberWindow(const Release &release)
{
    MemberWindow &window = m_services.memberWindow;
    switch (release.window) {
    case InfoWindow::Member:
        window.verificaAvisos(m_state.RsAcesso, release.windowKind);
        break;
    case InfoWindow::Visitor:
        window.verificaAvisosVisitante(m_state.RsAluno, release.windowKind);
        break;
    case InfoWindow::ManualAfterExpiry:
        window.verificaAcessoManual();
        break;
    }
    m_services.panels.setBordaVisible(false);
    window.showModal();
    m_services.panels.setBordaVisible(true);
}

void DecisionRun::deny(const Denial &denial)
{
    const auto record = [&] {
        GravaHistorico(denial.history);
        EnviaLog(denial.log);
    };
    if (denial.order == DenialOrder::Usual)
        record();
    setDisplayLine(1, denial.display);
    if (denial.order == DenialOrder::DisplayFirst)
        record();
    bigMessage(denial.screen);
    AvisoAcessoNegado(denial.passo);
    if (denial.order == DenialOrder::RecordLast)
        record();
}

void DecisionRun::notLocated()
{
    const QString shown = maskedIdentification(m_identification);
    setDisplayLine(1, QStringLiteral("NAO LOCALIZADO"));
    bigMessage(QStringLiteral("Não localizado") + CrLf + QLatin1Char('(') + shown + QLatin1Char(')'));
    AvisoAcessoNegado(TextoNegacao(QStringLiteral("NAO LOCALIZADO"), shown));
    EnviaLog(QStringLiteral("Não localizado ou não liberado"));
}

void DecisionRun::notIdentified()
{
    bigMessage(m_identification + QStringLiteral(" - NÃO IDENTIFICADO"));
    AvisoAcessoNegado(QStringLiteral("NÃO IDENTIFICADO") + m_identification);
}

void logDecisionError(const QString &errorText, int step, const QString &identification)
{
    const QString value = QStringLiteral("%1 na linha %2 em TESTA_ACESSO, identificacao foi %3")
                              .arg(errorText)
                              .arg(step)
                              .arg(maskedIdentification(identification));
    // The same failure at the same step is one flood, whoever was identified.
    core::logErrorLine(QStringLiteral("TESTA_ACESSO %1 %2").arg(errorText).arg(step), value);
}

} // namespace decision
