#pragma once

#include "core/database/SharedDatabase.h"
#include "decision/CustomScheduleAndExam.h"
#include "decision/DecisionState.h"
#include "decision/DecisionWrites.h"
#include "decision/EnrolmentStatus.h"
#include "decision/MemberPasses.h"
#include "decision/PartnerClaim.h"
#include "decision/ServiceAndEnrolment.h"
#include "decision/Services.h"

#include <QString>
#include <memory>
#include <optional>

namespace decision {

// One row of "HISTÓRICO" as the rules name it: action and the member, trainer and user columns.
struct HistoryEntry
{
    QString acao;
    QString aluno;
    QString personal;
    QString usuario;
};

// How the member-information window is filled before it is shown.
enum class InfoWindow {
    Member,            // verificaAvisos(RsAcesso, kind)
    Visitor,           // verificaAvisosVisitante(RsAluno, kind)
    ManualAfterExpiry, // verificaAcessoManual()
};

// Where a release within a grace counts the access after expiry (ContaAcessoAposVencimento).
enum class ExpiryCount {
    None,
    BeforeWorkout,   // between the repeated-access block and the workout check
    BeforeTurnstile, // between the workout check and LiberaAcesso
};

// The parameters of the release sequence.
struct Release
{
    QString label;                    // second half of TextoLiberacao
    bool repeatedAccessBlock = false; // VerificaAcessoSeguido("ALUNO", code) first
    bool workoutCheck = false;        // VerificarPrescricoes(code) before the turnstile opens
    InfoWindow window = InfoWindow::Member;
    QString windowKind;
    HistoryEntry history;
    QString log;
    bool logBeforeHistory = false;
    ExpiryCount expiryCount = ExpiryCount::None;
};

// The order of the denial sequence's steps.
enum class DenialOrder {
    Usual,        // H, L, D, S, P
    DisplayFirst, // D, H, L, S, P
    RecordLast,   // D, S, P, H, L: the limit denials
};

// The parameters of the denial sequence, in its usual order H, L, D, S, P.
struct Denial
{
    HistoryEntry history;
    QString log;
    QString display; // MensagemCatraca line 2
    QString screen;  // the big message
    QString passo;   // the text for AvisoAcessoNegado
    DenialOrder order = DenialOrder::Usual;
};

// The check-in and scheduling tolerances in minutes and today's appointment window "hh:mm",
// read by the tolerance stage for the appointment stages after it.
struct AppointmentWindow
{
    int ToleranciaAntes = 0;
    int ToleranciaApos = 0;
    QString JanelaDe;
    QString JanelaAte;
};

// One decision in progress: the services, the state it leaves behind, the person found,
// the step the error texts report, and the outcome sequences every rule ends in.
class DecisionRun
{
public:
    enum class Path { None, Found, NotFound };

    DecisionRun(const Services &services, DecisionState &state);

    const Services &services() const { return m_services; }
    DecisionState &state() { return m_state; }
    const core::StationState &station() const { return m_services.station; }
    const core::SettingsSnapshot &snapshot() const { return m_services.snapshot; }
    const core::SharedDatabase &database() const { return m_services.database; }
    // The member's enrolment status, once the enrolment stages have worked it out.
    EnrolmentStatus &enrolment() { return m_enrolment; }
    // A column of RsConfiguracoes; the row is read at the decision's first use of it.
    QVariant configuracao(const QString &column);
    // The person's passes of FreePassUso, read at the first rule that asks; a rule that may
    // have recorded one (an online partner validation) forgets them, to be read again.
    const MemberPasses &passes();
    void forgetPasses() { m_passes.reset(); }
    bool passesRead() const { return m_passes.has_value(); }
    // The decision's claim on the person for the partners' calls, taken at the first rule that
    // asks; passes read before it was taken are read again under it.
    PartnerClaim &partnerClaim();
    // No partner is asked any more in this decision: the claim goes with its next statement,
    // unless a validated pass keeps it.
    void letGoOfPartnerClaim();
    // The member's custom schedule and medical exam, read at the first stage that asks.
    const CustomScheduleAndExam &customScheduleAndExam();
    // The visitor's expired services and enrolments, read at the first stage that asks.
    const ServiceAndEnrolment &serviceAndEnrolment();

    // Where the decision is, for the error handler.
    void at(int step) { m_step = step; }
    int step() const { return m_step; }

    AppointmentWindow &appointmentWindow() { return m_appointmentWindow; }
    // The writes kept for the outcome: committed by the first step of the outcome, release or
    // refusal, before anything of it is shown or sent, and at the end of a decision that ended
    // without an outcome.
    DecisionWrites &writes() { return m_writes; }
    // Commits the kept writes now: the first step of an outcome, also where it reaches outside
    // the station's own steps (the workout check, the remote booking mark).
    // The partner claim goes with it (see PartnerClaim).
    void commitKeptWrites();

    QString identification() const { return m_identification; }
    void setIdentification(const QString &identification) { m_identification = identification; }

    // The person of the path taken: RsAcesso on the found path, RsAluno on the not-found path.
    void setPath(Path path) { m_path = path; }
    Path path() const { return m_path; }
    TableRow &person();
    QString personName();
    qint64 personCode();
    HistoryEntry memberHistory(const QString &acao); // the person's code in the member column

    // Screen and devices.
    void statusText(const QString &text); // small status style, PIN box kept
    void yield();

    // The steps of an outcome. Each one first commits the kept writes, so that nothing of an
    // outcome is shown, sent or recorded before the database took them: writes it refuses end
    // the decision in its error handler, which is then the decision's one outcome.
    void bigMessage(const QString &text, const QString &style = {}); // PIN box cleared
    void setDisplayLine(int line, const QString &text);              // MensagemCatraca
    void GravaHistorico(const HistoryEntry &entry);
    void EnviaLog(const QString &text);
    void AvisoAcessoNegado(const QString &text);
    // False when no turnstile opened (the release logged and showed why): the person is told
    // so, and nothing of the access may be shown or recorded as done.
    bool LiberaAcesso(const QString &textoLiberacao);
    // The same, leaving the telling to the caller.
    bool turnstileReached(const QString &textoLiberacao);
    // The time line shown in LblTempo after a person's word: "hh:mm:ss", " DATA2" on the second database.
    QString timeLine() const;

    // The release sequence; false when the repeated-access block refused (it gave its own denial).
    // A release that opened no turnstile ends it with no member window, log line or history row.
    bool release(const Release &release);
    void deny(const Denial &denial);
    void notLocated();
    void notIdentified();

private:
    void fillAndShowMemberWindow(const Release &release);

    const Services &m_services;
    DecisionState &m_state;
    QString m_identification;
    Path m_path = Path::None;
    int m_step = 0;
    AppointmentWindow m_appointmentWindow;
    EnrolmentStatus m_enrolment;
    std::optional<TableRow> m_configuracoes;
    std::optional<MemberPasses> m_passes;
    std::optional<CustomScheduleAndExam> m_customScheduleAndExam;
    std::optional<ServiceAndEnrolment> m_serviceAndEnrolment;
    DecisionWrites m_writes;
    std::unique_ptr<PartnerClaim> m_partnerClaim; // a pointer: a run can be moved
};

// Writes the decision's error-log line: text & " na linha " & step & " em TESTA_ACESSO, ...".
void logDecisionError(const QString &errorText, int step, const QString &identification);

} // namespace decision
