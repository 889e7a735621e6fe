#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace core {
class AccessTurn;
class Screen;
struct SettingsSnapshot;
class SharedDatabase;
struct StationState;
} // namespace core

namespace decision {

class LiveSettings;
class TableRow;

// What the decision calls of the other subsystems. Each is implemented where it belongs
// (release dispatch, history, member window, turnstiles, workouts, other units).

// LiberaAcesso: drives every configured device and sets the released flags of those that
// reached their turnstile. False when no configured way reached one (each failure logged):
// the access did not happen.
class AccessRelease
{
public:
    virtual ~AccessRelease() = default;
    virtual bool LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID) = 0;
};

// GravaHistorico: one row of "HISTÓRICO"; traps its own errors. A release's row is stamped
// with the moment of the release and handed over then (keep), so that it survives whatever
// happens while the member window is open; writeKept writes it when the row is due.
class HistoryWriter
{
public:
    virtual ~HistoryWriter() = default;
    virtual void GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                const QString &usuario) = 0;
    // Returns the key writeKept takes.
    virtual qint64 keep(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                        const QDateTime &moment) = 0;
    virtual void writeKept(qint64 key) = 0;
    // The kept row of a release that did not happen: it is never written.
    virtual void dropKept(qint64 key) = 0;
};

// EnviaLog: one line on the real-time channels; traps its own errors.
class RealTimeLog
{
public:
    virtual ~RealTimeLog() = default;
    virtual void EnviaLog(const QString &texto) = 0;
};

// The passport screen of formInfo: each text goes into indices 0 and 1 of its label, but
// for lblNome, whose two indices have a text each.
struct PassportWindowText
{
    QString lblNome0;   // the member's name
    QString lblNome1;   // the name, or its first word under "Primeiro nome (SIM/NÃO)"
    QString lblTipo;    // the passport's description, upper-cased
    QString lblAviso1;  // "PASSAPORTE"
    QString lblTreino;  // the credit left, or empty
    QString lblAviso1A; // "VALIDO ATÉ dd-mm-yyyy"; index 0 in black
    QString foto;       // full path of the photo inside the photo folder; empty: no photo
};

// formInfo, the member-information window. The fillers may throw: the decision handles it.
class MemberWindow
{
public:
    virtual ~MemberWindow() = default;
    virtual void verificaAvisos(TableRow &pessoa, const QString &tipo) = 0;
    virtual void verificaAvisosVisitante(TableRow &pessoa, const QString &tipo) = 0;
    virtual void verificaAcessoManual() = 0;
    // Writes the passport screen straight into the labels and imgFoto (CarregaFotoStretch);
    // nothing else of the member is shown or broadcast.
    virtual void fillPassport(const PassportWindowText &text) = 0;
    // Shows the filled window modally; returns when it closes.
    virtual void showModal() = 0;
};

// AvisoAcessoNegado: the denial text for the PASSO terminals; traps its own errors.
class DenialDisplay
{
public:
    virtual ~DenialDisplay() = default;
    virtual void AvisoAcessoNegado(const QString &texto) = 0;
};

// VerificarPrescricoes: the workout check before a member's turnstile opens. What it printed
// counts as done only with a release that reached the turnstile.
class WorkoutCheck
{
public:
    virtual ~WorkoutCheck() = default;
    virtual void VerificarPrescricoes(qint64 codigoAluno) = 0;
    // The turnstile was reached: the sheet printed is recorded (its history line, the session
    // done). Traps its own errors.
    virtual void recordPrinted() = 0;
    // Nothing was reached, or the decision ended before the release: nothing of the sheet is
    // recorded.
    virtual void dropPrinted() = 0;
};

// A member of another unit, as kept in BufferDigitaisIntegracao.
struct OtherUnitMember
{
    QString senha;
    QString Nome;
    QDate vcto;
    QString id_Sede;
    QString codaluno;
    QString nome_sede;
};

// The other units' people and their remote access log.
class OtherUnits
{
public:
    virtual ~OtherUnits() = default;
    // The first entry, in buffer order, whose senha equals the text exactly.
    virtual std::optional<OtherUnitMember> findBySenha(const QString &senha) const = 0;
    virtual bool GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao) = 0;
    virtual bool GravaLogIntegracaoPersonal(const QString &idSede, qint64 codpersonal, const QString &acao) = 0;
    virtual QString NomeUnidade() const = 0;
};

enum class CheckinPartner { Gympass, TotalPass };

// A check-in of today validated at this station whose FreePassUso row the database has not
// taken yet: it stands for that row.
struct KeptCheckin
{
    bool totalPass = false;       // TotalPass (GymPass is true on every partner's row)
    QString horarioValidadeDeAte; // the stay window, empty without a stay
};

// The online check-in partners: the validations, which block until the partner answered or
// its time ran out, and the stays of their passes.
class CheckinPartners
{
public:
    virtual ~CheckinPartners() = default;
    // ValidaCheckinGympass: true when the partner accepted and today's pass is recorded (kept:
    // its row goes in with writeKeptCheckins()).
    // Traps its own errors.
    virtual bool ValidaCheckinGympass(qint64 codigo, const QString &idParceiro) = 0;
    // ValidaCheckinTotalPass: the same for TotalPass; its failures reach the decision.
    virtual bool ValidaCheckinTotalPass(qint64 codigo, const QString &idParceiro) = 0;
    // CarregaTempoGymPass, CarregaTempoTotalPass: true when a stay above 0 minutes is set.
    virtual bool CarregaTempoGymPass() = 0;
    virtual bool CarregaTempoTotalPass() = 0;
    // LblGymPass or LblTotalPass.
    virtual void setPartnerStatus(CheckinPartner partner, const QString &text) = 0;
    // The member's check-ins of today whose rows wait for the database, oldest first.
    virtual QList<KeptCheckin> keptCheckinsOfToday(qint64 codigo) = 0;
    // Writes the waiting rows; false while some still wait. Never throws for the database.
    virtual bool writeKeptCheckins() = 0;
};

// One booking of today in the remote check-in store: its key and its time as the store
// gives it, "hh:mm" first.
struct CheckinBooking
{
    QVariant chave;
    QString Hora;
};

// The remote check-in store (CheckinSQL). Every call returns within its time limit and shows
// its own failure on LblInfoExtra.
class CheckinBookings
{
public:
    virtual ~CheckinBookings() = default;
    virtual bool ConectaCheckin(bool silencioso) = 0;
    // The member's bookings of today that are not cancelled, in the store's order; nothing
    // when the query failed.
    virtual std::optional<QList<CheckinBooking>> reservasDeHoje(qint64 codaluno) = 0;
    // Marks the booking used: acesso = '1'.
    virtual void marcaAcesso(const QVariant &chave) = 0;
    virtual void DesconectaCheckin() = 0;
};

// Controls of the main window the decision touches beside the screen message.
class StationPanels
{
public:
    virtual ~StationPanels() = default;
    virtual void setBordaVisible(bool visible) = 0; // LblBorda
    virtual void clearPartnerStatus() = 0;          // captions of LblGymPass and LblTotalPass
    virtual void hidePartnerPictures() = 0;         // PicGymPass and PicTotalPass
    virtual bool segundoBancoAberto() const = 0;
};

struct Services
{
    core::Screen &screen;
    AccessRelease &release;
    HistoryWriter &history;
    RealTimeLog &realTimeLog;
    MemberWindow &memberWindow;
    DenialDisplay &denialDisplay;
    WorkoutCheck &workoutCheck;
    OtherUnits &otherUnits;
    StationPanels &panels;
    CheckinPartners &partners;
    const LiveSettings &settings;
    const core::StationState &station;      // the start-up's values
    const core::SettingsSnapshot &snapshot; // the settings copies taken at start-up
    const core::SharedDatabase &database;   // the open database and its folders
    CheckinBookings *checkin = nullptr;     // none: remote check-in stays off
    core::AccessTurn *turn = nullptr;       // the station's access turn; none: the decisions take turns on their own
};

} // namespace decision
