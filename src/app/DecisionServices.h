#pragma once

#include "decision/Services.h"
#include "handoff/HistoryRecord.h"

#include "checkin/PartnerPanel.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"

#include <QHash>

namespace biometrics {
class DataCenter;
class Fingerprints;
} // namespace biometrics

namespace checkin {
class CheckinSQL;
class Gympass;
class TotalPass;
} // namespace checkin
namespace core {
class MainWindow;
class SharedDatabase;
} // namespace core
namespace decision {
struct DecisionState;
}
namespace handoff {
class RealTimeBroadcast;
class ReleaseDispatch;
} // namespace handoff
namespace prescription {
class PrescriptionCheck;
class SessionRecord;
} // namespace prescription

// The decision's calls, answered by the parts of the station that own them.

class ReleaseThroughDispatch : public decision::AccessRelease
{
public:
    explicit ReleaseThroughDispatch(handoff::ReleaseDispatch &dispatch) : m_dispatch(dispatch) {}
    bool LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID) override;

private:
    handoff::ReleaseDispatch &m_dispatch;
};

// The decision's rows of "HISTÓRICO". A row the database did not take when it was due waits in
// the history journal; each such row is logged with the count of rows that waited so far.
class HistoryTable : public decision::HistoryWriter
{
public:
    explicit HistoryTable(handoff::HistoryRecord &record) : m_record(record) {}

    void GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                        const QString &usuario) override;
    qint64 keep(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                const QDateTime &moment) override;
    void writeKept(qint64 key) override;
    void dropKept(qint64 key) override;

    int rowsWaited() const { return m_rowsWaited; }

private:
    void note(handoff::HistoryOutcome outcome);

    handoff::HistoryRecord &m_record;
    int m_rowsWaited = 0;
};

class RealTimeChannels : public decision::RealTimeLog
{
public:
    explicit RealTimeChannels(handoff::RealTimeBroadcast &broadcast) : m_broadcast(broadcast) {}
    void EnviaLog(const QString &texto) override;

private:
    handoff::RealTimeBroadcast &m_broadcast;
};

// The main window's panels that the decision shows and hides.
class MainWindowPanels : public decision::StationPanels
{
public:
    MainWindowPanels(core::MainWindow &window, const core::SharedDatabase &database)
        : m_window(window)
        , m_database(database)
    {
    }
    void setBordaVisible(bool visible) override;
    void clearPartnerStatus() override;
    void hidePartnerPictures() override;
    bool segundoBancoAberto() const override;

private:
    core::MainWindow &m_window;
    const core::SharedDatabase &m_database;
};

// The partners' online validations and their panels on the main window.
class OnlineCheckins : public decision::CheckinPartners
{
public:
    OnlineCheckins(checkin::Gympass &gympass, checkin::TotalPass &totalPass)
        : m_gympass(gympass)
        , m_totalPass(totalPass)
    {
    }
    bool ValidaCheckinGympass(qint64 codigo, const QString &idParceiro) override;
    bool ValidaCheckinTotalPass(qint64 codigo, const QString &idParceiro) override;
    bool CarregaTempoGymPass() override;
    bool CarregaTempoTotalPass() override;
    void setPartnerStatus(decision::CheckinPartner partner, const QString &text) override;
    QList<decision::KeptCheckin> keptCheckinsOfToday(qint64 codigo) override;
    bool writeKeptCheckins() override;

    // The status label, progress panel and id label of a partner on the main window.
    static checkin::PartnerPanel panelOf(core::MainWindow &window, decision::CheckinPartner partner);

private:
    checkin::Gympass &m_gympass;
    checkin::TotalPass &m_totalPass;
};

// The bookings of the remote check-in store, asked through its one connection.
class RemoteCheckinBookings : public decision::CheckinBookings
{
public:
    explicit RemoteCheckinBookings(checkin::CheckinSQL &store) : m_store(store) {}
    bool ConectaCheckin(bool silencioso) override;
    std::optional<QList<decision::CheckinBooking>> reservasDeHoje(qint64 codaluno) override;
    void marcaAcesso(const QVariant &chave) override;
    void DesconectaCheckin() override;

private:
    checkin::CheckinSQL &m_store;
};

// The decision's denial text goes to the PASSO terminals, when they are configured.
class DenialToPasso : public decision::DenialDisplay
{
public:
    explicit DenialToPasso(handoff::ReleaseDispatch &dispatch) : m_dispatch(dispatch) {}
    void AvisoAcessoNegado(const QString &texto) override;

private:
    handoff::ReleaseDispatch &m_dispatch;
};

// The workout check; its notices go to the member window through the decision's state, and
// the sheet it printed is recorded in session once the turnstile was reached.
class WorkoutCheckAtRelease : public decision::WorkoutCheck
{
public:
    WorkoutCheckAtRelease(prescription::PrescriptionCheck &check, prescription::SessionRecord &session,
                          decision::DecisionState &state)
        : m_check(check)
        , m_session(session)
        , m_state(state)
    {
    }
    void VerificarPrescricoes(qint64 codigoAluno) override;
    void recordPrinted() override;
    void dropPrinted() override;

private:
    prescription::PrescriptionCheck &m_check;
    prescription::SessionRecord &m_session;
    decision::DecisionState &m_state;
};

// The other units of a multi-unit integration: their people as loaded into
// BufferDigitaisIntegracao, their cards and remote logs in the data centre.
class DataCenterOtherUnits : public turnstiles::TecnibraOtherUnits
{
public:
    DataCenterOtherUnits(biometrics::DataCenter &dataCenter, biometrics::Fingerprints &fingerprints)
        : m_dataCenter(dataCenter)
        , m_fingerprints(fingerprints)
    {
    }
    // Indexes the loaded members' PINs; the first entry of a PIN wins.
    void indexPins();

    std::optional<decision::OtherUnitMember> findBySenha(const QString &senha) const override;
    // The first member whose card is the number; throws after the data centre's error box.
    std::optional<decision::OtherUnitMember> findByControle(qint64 controle) override;
    bool GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao) override;
    bool GravaLogIntegracaoPersonal(const QString &idSede, qint64 codpersonal, const QString &acao) override;
    QString NomeUnidade() const override;

private:
    biometrics::DataCenter &m_dataCenter;
    biometrics::Fingerprints &m_fingerprints;
    QHash<QString, int> m_bySenha; // index into BufferDigitaisIntegracao
};
