/*
 * Adapters that answer the decision's service interfaces by passing each call to the station part
 * that owns it: the release dispatch, the history record, the real-time broadcast, the
 * prescription check, the main window, the Gympass and TotalPass clients, the data centre with its
 * fingerprint buffer, and the remote check-in store. Most methods are one-line forwards. Two
 * classes keep state of their own. HistoryTable counts rows that had to wait. DataCenterOtherUnits
 * keeps a PIN index that stores buffer positions, so indexPins has to run again after
 * BufferDigitaisIntegracao is reloaded, or findBySenha reads stale positions.
 */
#include "app/DecisionServices.h"

#include "biometrics/DataCenter.h"
#include "biometrics/Fingerprints.h"
#include "checkin/CheckinBookingRows.h"
#include "checkin/CheckinSQL.h"
#include "checkin/Gympass.h"
#include "checkin/PartnerPassJournal.h"
#include "checkin/TotalPass.h"
#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "core/database/SharedDatabase.h"
#include "core/StationState.h"
#include "decision/DecisionState.h"
#include "handoff/HistoryRecord.h"
#include "handoff/RealTimeBroadcast.h"
#include "handoff/ReleaseDispatch.h"
#include "prescription/PrescriptionCheck.h"
#include "prescription/SessionRecord.h"

#include <QLabel>

bool ReleaseThroughDispatch::LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID)
{
    return m_dispatch.LiberaAcesso(textoLiberacao, semRespostaControlID);
}

void DenialToPasso::AvisoAcessoNegado(const QString &texto)
{
    // The denial goes only to the Passo family through the dispatch, not to every plugged device.
    m_dispatch.deny(handoff::DeviceFamily::Passo, texto);
}

void HistoryTable::GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                  const QString &usuario)
{
    // Only the outcomes of GravaHistorico and writeKept are noted; keep and dropKept pass nothing
    // to note.
    note(m_record.GravaHistorico(acao, aluno, personal, usuario));
}

qint64 HistoryTable::keep(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                          const QDateTime &moment)
{
    // The returned key is what writeKept and dropKept take later to write or discard this kept
    // row.
    return m_record.keep(acao, aluno, personal, usuario, moment);
}

void HistoryTable::writeKept(qint64 key)
{
    note(m_record.writeKept(key));
}

void HistoryTable::dropKept(qint64 key)
{
    m_record.dropKept(key);
}

void HistoryTable::note(handoff::HistoryOutcome outcome)
{
    // Any outcome other than Pending returns here, so it logs nothing and leaves the count
    // unchanged.
    if (outcome != handoff::HistoryOutcome::Pending)
        return;
    // The count is never reset; for example, the third row that waits in this object's life logs
    // "3 até agora".
    ++m_rowsWaited;
    // The journal's file took this row, or refused it along with every row still only in memory.
    const qsizetype inMemory = m_record.rowsOnlyInMemory();
    // The message depends on the memory count. With 0 rows in memory the first message applies;
    // with, say, 2 rows in memory the second one applies, with %2 = 2.
    core::logError(
        QStringLiteral("GravaHistorico"),
        inMemory == 0
            ? QStringLiteral("linha do histórico não gravada agora: aguarda no diário (%1 até agora)").arg(m_rowsWaited)
            : QStringLiteral("linha do histórico não gravada agora: o disco recusou o diário e ela aguarda "
                             "só na memória, até o disco aceitá-la (%1 até agora, %2 só na memória)")
                  .arg(m_rowsWaited)
                  .arg(inMemory));
}

void RealTimeChannels::EnviaLog(const QString &texto)
{
    m_broadcast.EnviaLog(texto);
}

void WorkoutCheckAtRelease::VerificarPrescricoes(qint64 codigoAluno)
{
    // The three flags overwrite the state field by field, replacing whatever the previous member's
    // check left there.
    const prescription::WorkoutFlags flags = m_check.VerificarPrescricoes(codigoAluno);
    m_state.PrescricaoImpressa = flags.PrescricaoImpressa;
    m_state.PrescricaoJaImpressaHoje = flags.PrescricaoJaImpressaHoje;
    m_state.MensagemSequenciaTreino = flags.MensagemSequenciaTreino;
}

void WorkoutCheckAtRelease::recordPrinted()
{
    // Only the write runs inside core::trapErrors; dropPrinted calls drop directly.
    core::trapErrors(QStringLiteral("VerificarPrescricoes"), [this] { m_session.write(); });
}

void WorkoutCheckAtRelease::dropPrinted()
{
    m_session.drop();
}

void MainWindowPanels::setBordaVisible(bool visible)
{
    m_window.lblBorda()->setVisible(visible);
}

void MainWindowPanels::clearPartnerStatus()
{
    // Both partners' status labels are cleared together, whichever partner was used.
    m_window.lblGymPass()->clear();
    m_window.lblTotalPass()->clear();
}

void MainWindowPanels::hidePartnerPictures()
{
    m_window.picGymPass()->hide();
    m_window.picTotalPass()->hide();
}

bool MainWindowPanels::segundoBancoAberto() const
{
    return m_database.SegundoBancoAberto();
}

// Each validation goes straight to its own partner's client; no other check is made here.
bool OnlineCheckins::ValidaCheckinGympass(qint64 codigo, const QString &idParceiro)
{
    return m_gympass.ValidaCheckinGympass(codigo, idParceiro);
}

bool OnlineCheckins::ValidaCheckinTotalPass(qint64 codigo, const QString &idParceiro)
{
    return m_totalPass.ValidaCheckinTotalPass(codigo, idParceiro);
}

bool OnlineCheckins::CarregaTempoGymPass()
{
    return m_gympass.CarregaTempoGymPass();
}

bool OnlineCheckins::CarregaTempoTotalPass()
{
    return m_totalPass.CarregaTempoTotalPass();
}

// Any partner other than Gympass takes TotalPass's panel.
void OnlineCheckins::setPartnerStatus(decision::CheckinPartner partner, const QString &text)
{
    (partner == decision::CheckinPartner::Gympass ? m_gympass.panel() : m_totalPass.panel()).setStatus(text);
}

QList<decision::KeptCheckin> OnlineCheckins::keptCheckinsOfToday(qint64 codigo)
{
    QList<decision::KeptCheckin> kept;
    // Each waiting pass of today becomes one entry holding its TotalPass flag and its validity
    // window; the list is empty when none wait.
    for (const checkin::PartnerPass &pass : checkin::PartnerPassJournal::waitingOfToday(codigo))
        kept.append({pass.totalPass, pass.horarioValidadeDeAte});
    return kept;
}

bool OnlineCheckins::writeKeptCheckins()
{
    // The journal is used through static calls, so it holds no state in this object.
    return checkin::PartnerPassJournal::writeDue();
}

checkin::PartnerPanel OnlineCheckins::panelOf(core::MainWindow &window, decision::CheckinPartner partner)
{
    // As in setPartnerStatus, any partner other than Gympass gets TotalPass's widgets.
    if (partner == decision::CheckinPartner::Gympass)
        return {window.lblGymPass(), window.picGymPass(), window.lblPassNumber()};
    return {window.lblTotalPass(), window.picTotalPass(), window.lblTotalNumber()};
}

void DataCenterOtherUnits::indexPins()
{
    // Clearing first drops PINs whose entries are no longer loaded.
    m_bySenha.clear();
    // Entries with an empty PIN are skipped. For example, PINs "12", "", "12" at positions 0, 1,
    // 2: position 2 is inserted first, then position 0 overwrites it, so "12" maps to 0 and
    // position 1 is left out.
    const biometrics::BufferDigitaisIntegracao &buffer = m_fingerprints.bufferDigitaisIntegracao();
    // From the last entry to the first, so that the first entry of a PIN is the one kept.
    for (int i = buffer.size() - 1; i >= 0; --i)
        if (!buffer.at(i).senha.isEmpty())
            m_bySenha.insert(buffer.at(i).senha, i);
}

std::optional<decision::OtherUnitMember> DataCenterOtherUnits::findBySenha(const QString &senha) const
{
    const auto found = m_bySenha.constFind(senha);
    // An unknown PIN returns nothing without reading the buffer.
    if (found == m_bySenha.constEnd())
        return std::nullopt;
    // The position is the one stored by the last indexPins call.
    const biometrics::DigitalIntegracao &entry = m_fingerprints.bufferDigitaisIntegracao().at(*found);
    return decision::OtherUnitMember{entry.senha,   entry.Nome,     entry.vcto,
                                     entry.id_Sede, entry.codaluno, entry.nome_sede};
}

std::optional<decision::OtherUnitMember> DataCenterOtherUnits::findByControle(qint64 controle)
{
    // A missing list means the query failed and ends in the throw below; an empty list means no
    // member has the card.
    const std::optional<QList<decision::OtherUnitMember>> members = m_dataCenter.digitaisPorControle(controle);
    if (!members)
        throw std::runtime_error("falha na consulta ao DataCenter");
    // When several members share the card, the first one returned wins.
    if (members->isEmpty())
        return std::nullopt;
    return members->first();
}

bool DataCenterOtherUnits::GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao)
{
    return m_dataCenter.GravaLogIntegracaoAluno(idSede, codaluno, acao);
}

bool DataCenterOtherUnits::GravaLogIntegracaoPersonal(const QString &idSede, qint64 codpersonal, const QString &acao)
{
    return m_dataCenter.GravaLogIntegracaoPersonal(idSede, codpersonal, acao);
}

QString DataCenterOtherUnits::NomeUnidade() const
{
    // The unit name is read from the data centre's state on each call, so it is never cached here.
    return m_dataCenter.state().NomeUnidade;
}

bool RemoteCheckinBookings::ConectaCheckin(bool silencioso)
{
    return m_store.ConectaCheckin(silencioso);
}

std::optional<QList<decision::CheckinBooking>> RemoteCheckinBookings::reservasDeHoje(qint64 codaluno)
{
    // A missing bookings table name gives the same nullopt as a failed query.
    const std::optional<QString> table = m_store.table(checkin::CheckinSQL::BookingsTable);
    if (!table)
        return std::nullopt;
    // The table name is spliced into the text, while the date and the member code are bound as
    // parameters. Cancelled bookings are left out and rows come ordered by chave.
    const std::optional<checkin::CheckinSQL::Rows> rows = m_store.ConsultaCheckin(
        QStringLiteral("SELECT chave, Hora FROM %1 WHERE CAST(data AS DATE) = ? AND codaluno = ? "
                       "AND cancelado <> '1' ORDER BY chave")
            .arg(*table),
        {core::Clock::today(), codaluno});
    // An empty list means the query ran and found no booking for today.
    if (!rows)
        return std::nullopt;
    return checkin::readBookings(*rows);
}

void RemoteCheckinBookings::marcaAcesso(const QVariant &chave)
{
    // Without a bookings table name, nothing is marked.
    if (const std::optional<QString> table = m_store.table(checkin::CheckinSQL::BookingsTable))
        m_store.ExecutaCheckin(QStringLiteral("UPDATE %1 SET acesso = '1' WHERE chave = ?").arg(*table), {chave});
}

void RemoteCheckinBookings::DesconectaCheckin()
{
    m_store.DesconectaCheckin();
}
