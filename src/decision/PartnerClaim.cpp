#include "decision/PartnerClaim.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"

namespace decision {

namespace {

const QString Procedure = QStringLiteral("VerificaParceiroCheckin");
const QString Kind = QStringLiteral("PARCEIRO");

QString stampOf(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyyMMddHHmmss"));
}

} // namespace

PartnerClaim::PartnerClaim(qint64 codigo) : m_codigo(codigo)
{
    const QDateTime now = core::Clock::now();
    m_stamp = stampOf(now);
    try {
        const core::BriefLockWait briefly(LockWaitMs);
        core::executeTogether(
            {core::Statement::rowLock(QStringLiteral("SELECT count(*) FROM alunos WHERE Codigo = ?"), {codigo}),
             core::Statement::rowLock(QStringLiteral("SELECT count(*) FROM acesso WHERE \"código\" = ?"), {codigo}),
             {QStringLiteral("DELETE FROM LogAcesso WHERE TipoPessoa = ? AND Codigo = ? AND dataHoraUltAcesso < ?"),
              {Kind, codigo, stampOf(now.addSecs(-LifetimeSeconds))}},
             {QStringLiteral("INSERT INTO LogAcesso (Codigo, TipoPessoa, dataHoraUltAcesso) SELECT ?, ?, ? "
                             "WHERE NOT EXISTS (SELECT 1 FROM LogAcesso WHERE TipoPessoa = ? AND Codigo = ?)"),
              {codigo, Kind, m_stamp, Kind, codigo},
              true}});
        m_outcome = Outcome::Held;
    } catch (const core::ClaimTaken &) {
        m_outcome = Outcome::HeldElsewhere;
    } catch (const core::DatabaseError &error) {
        core::logError(Procedure,
                       QStringLiteral("parceiro consultado sem reserva do aluno %1 entre estações: %2")
                           .arg(codigo)
                           .arg(error.description()),
                       error.number());
    }
}

void PartnerClaim::giveUp()
{
    if (m_outcome != Outcome::Held)
        return;
    m_outcome = Outcome::Unguarded;
    core::trapErrors(Procedure, [this] {
        core::execute(
            QStringLiteral("DELETE FROM LogAcesso WHERE TipoPessoa = ? AND Codigo = ? AND dataHoraUltAcesso = ?"),
            {Kind, m_codigo, m_stamp});
    });
}

} // namespace decision
