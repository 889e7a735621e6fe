/*
 * Runs one TotalPass check-in. It shows progress, posts the usage through the "TotalPass" partner
 * folder, reads the result from that folder's files, and judges it. It then shows the status and
 * records either an accepted pass or a refusal history line. The stay is loaded before the call,
 * so nothing waits for the database between the partner's answer and the moment the pass is kept.
 */
#include "checkin/TotalPass.h"

#include "checkin/HttpsClient.h"
#include "checkin/PartnerRequests.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/settings/PartnerSettings.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SqlDialect.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"
#include "handoff/HistoryRecord.h"

namespace checkin {

TotalPass::TotalPass(HttpsClient &client, PartnerPanel panel, const core::StationState &station,
                     handoff::HistoryRecord &history)
    : m_client(client)
    , m_panel(std::move(panel))
    , m_station(station)
    , m_history(history)
    , m_folder(QStringLiteral("TotalPass"))
    , m_stay(QStringLiteral("TempoMinutosTotalPass"))
{
}

bool TotalPass::ValidaCheckinTotalPass(qint64 codigo, const QString &id)
{
    m_panel.showProgress(id);
    const QString result = resultOfCall(id);
    const bool accepted = judge(result, codigo);
    // Example: at 14:05:09, for member 42 with result "OK", the label shows "Totalpass 14:05:09
    // {42} {ok}".
    m_panel.setStatus(QStringLiteral("Totalpass ") + core::Clock::time().toString(QStringLiteral("HH:mm:ss"))
                      + QStringLiteral(" {") + QString::number(codigo) + QStringLiteral("} {") + result.toLower()
                      + QLatin1Char('}'));
    if (accepted) {
        PartnerPass pass;
        pass.codaluno = codigo;
        pass.totalPass = true;
        pass.infoGymPass = id;
        pass.retGymPass = OnlineUser;
        pass.record(m_stay, QStringLiteral("totalpass"), id, m_history);
    } else {
        // A refusal keeps the result as read, which is empty when the call left no log file.
        m_history.GravaHistorico(QStringLiteral("{TOTALPASS NÃO VALIDADO} ") + result, QString::number(codigo), {},
                                 OnlineUser);
    }
    m_panel.hideProgress();
    return accepted;
}

QString TotalPass::resultOfCall(const QString &id)
{
    const QUrl url = core::partners::serviceUrl(core::key::TotalPassAddress, requests::TotalPassPath);
    // With no address configured, this message becomes the result. judge refuses it because it is
    // neither "OK" nor an already-used message.
    if (url.isEmpty())
        return QStringLiteral("endereço do serviço totalpass não configurado");
    // The stay is read before the partner is asked: after its answer nothing waits for the
    // database before the pass is kept.
    m_stay.load();
    m_folder.call(m_client, url, requests::totalPassHeaders(m_station.ChaveApiTotalPass),
                  requests::totalPassBody(id, m_station.TotalPassCodIntegracao));
    // Without a log file, the result is empty and judge refuses it.
    return m_folder.has(PartnerFolder::LogFile) ? m_folder.LeRetornoTotalPass() : QString();
}

bool TotalPass::judge(const QString &result, qint64 codigo)
{
    if (result.isEmpty())
        return false;
    // The comparison ignores case, so "ok" or "Ok" is accepted too.
    if (result.toUpper() == QLatin1String("OK"))
        return true;
    // The phrases are searched in the RemoverAcentos form of the result. Any other result is a
    // refusal.
    const QString plain = core::RemoverAcentos(result);
    if (!plain.contains(QLatin1String("YA FUE UTILIZADO")) && !plain.contains(QLatin1String("DIARIO JA FOI UTILIZADO")))
        return false;
    // Already registered today: a pass only when the station holds none for today.
    return !core::queryValue(
                QStringLiteral("SELECT 1 FROM FreePassUso WHERE codaluno = ? AND Data = ? AND %1 LIMIT 1")
                    .arg(core::sql::whereTrue(QStringLiteral("TotalPass"))),
                {codigo, core::sql::date(core::Clock::today())})
                .isValid();
}

} // namespace checkin
