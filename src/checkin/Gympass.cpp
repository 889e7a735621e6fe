/*
 * Validates a Gympass check-in: it checks that the address and token are set, loads the stay,
 * sends the request directly or through the GymPass folder, and judges the answer with
 * GympassAnswer. An accepted answer becomes a PartnerPass that is recorded with the loaded stay.
 * Each outcome sets the panel's status, which always starts with labelStart. Each refusal writes a
 * history line with the Refused prefix. ValidaCheckinGympass wraps validate, so std::exception
 * errors thrown by the sender, the reader or the recorder become refusals.
 */
#include "checkin/Gympass.h"

#include "checkin/GympassAnswer.h"
#include "checkin/HttpsClient.h"
#include "checkin/PartnerRequests.h"
#include "core/Clock.h"
#include "core/settings/PartnerSettings.h"
#include "core/settings/SettingKeys.h"
#include "core/StationState.h"
#include "decision/DecisionFailure.h"
#include "handoff/HistoryRecord.h"

namespace checkin {

namespace {

// The error number thrown when a direct post gets no answer.
constexpr int RequestFailed = 440;
// Only the first 250 characters of the raw answer are kept in the pass.
constexpr qsizetype KeptAnswerLength = 250;
const QString Refused = QStringLiteral("{GYMPASS NÃO VALIDADO} ");

} // namespace

Gympass::Gympass(HttpsClient &client, PartnerPanel panel, const core::StationState &station,
                 handoff::HistoryRecord &history)
    : m_client(client)
    , m_panel(std::move(panel))
    , m_station(station)
    , m_history(history)
    , m_folder(QStringLiteral("GymPass"))
    , m_stay(QStringLiteral("TempoMinutosGymPass"))
{
}

bool Gympass::ValidaCheckinGympass(qint64 codigo, const QString &id)
{
    m_panel.showProgress(id);
    bool accepted = false;
    try {
        accepted = validate(codigo, id);
    } catch (const std::exception &failure) {
        // The status shows "number - description" in lower case; the history line keeps the
        // original case.
        const core::FailureInfo error = core::describe(failure);
        const QString text = QStringLiteral("%1 - %2").arg(error.number).arg(error.description);
        m_panel.setStatus(labelStart(codigo) + QLatin1Char(' ') + text.toLower());
        m_history.GravaHistorico(Refused + text, QString::number(codigo), {}, OnlineUser);
    }
    // Reached whether validate returned or threw a caught std::exception, so the progress always
    // closes on those paths.
    m_panel.hideProgress();
    return accepted;
}

bool Gympass::validate(qint64 codigo, const QString &id)
{
    const QUrl url = core::partners::serviceUrl(core::key::GympassAddress, requests::GympassPath);
    const QString token = core::partners::gympassToken();
    // The address is checked first, so when both settings are missing only the address is named.
    if (url.isEmpty()) {
        refuse(codigo, QStringLiteral("endereço do serviço gympass não configurado"));
        return false;
    }
    if (token.isEmpty()) {
        refuse(codigo, QStringLiteral("token de acesso gympass não configurado"));
        return false;
    }

    // The stay is read before the partner is asked: after its answer nothing waits for the
    // database before the pass is kept.
    m_stay.load();
    QString log;
    HttpAnswer http;
    const QString answer = send(url, token, id, log, http);
    if (!http.answered) {
        // Only the folder's connection type gets here: the log shows what became of the call.
        m_panel.setStatus(labelStart(codigo) + QStringLiteral(" {") + log.toLower() + QLatin1Char('}'));
        m_history.GravaHistorico(Refused + QStringLiteral("sem resposta do parceiro: ") + http.failure,
                                 QString::number(codigo), {}, OnlineUser);
        return false;
    }
    // May throw DecisionFailure when a known key has no value; ValidaCheckinGympass catches it.
    const GympassAnswer reading = GympassAnswer::read(answer, id, http.status);
    // The log is appended only when it is non-empty, which happens only on the folder path with an
    // empty answer.
    m_panel.setStatus(labelStart(codigo) + QStringLiteral(" {") + reading.summary
                      + (log.isEmpty() ? QString() : QLatin1Char(' ') + log.toLower()) + QLatin1Char('}'));
    if (!reading.accepted) {
        m_history.GravaHistorico(Refused + reading.summary, QString::number(codigo), {}, OnlineUser);
        return false;
    }
    PartnerPass pass;
    pass.codaluno = codigo;
    pass.infoGymPass = reading.info;
    pass.retGymPass = answer.left(KeptAnswerLength);
    pass.usuario = OnlineUser;
    pass.record(m_stay, QStringLiteral("gympass"), id, m_history);
    return true;
}

QString Gympass::send(const QUrl &url, const QString &token, const QString &id, QString &log, HttpAnswer &http)
{
    const QString body = requests::gympassBody(id);
    if (m_station.TipoConexaoGympass == 1) {
        http = m_client.post(url, requests::gympassDirectHeaders(token, m_station.GymNumber), body.toUtf8());
        if (!http.answered)
            throw decision::DecisionFailure(RequestFailed, http.failure);
        return QString::fromUtf8(http.body);
    }
    http = m_folder.call(m_client, url, requests::gympassHeaders(token, m_station.GymNumber), body);
    QString answer;
    // The answer file exists only when the folder's call was answered.
    if (m_folder.has(PartnerFolder::AnswerFile))
        answer = m_folder.LeArquivoRetornoLog();
    // An answered call whose body holds no non-blank line also lands here, so its log is shown
    // instead.
    if (answer.isEmpty() && m_folder.has(PartnerFolder::LogFile))
        log = m_folder.LeArquivoResultado();
    return answer;
}

void Gympass::refuse(qint64 codigo, const QString &reason)
{
    m_panel.setStatus(labelStart(codigo) + QStringLiteral(" {") + reason + QLatin1Char('}'));
    m_history.GravaHistorico(Refused + reason, QString::number(codigo), {}, OnlineUser);
}

QString Gympass::labelStart(qint64 codigo) const
{
    // Example: "Gympass 14:03:07 {1234}".
    return QStringLiteral("Gympass ") + core::Clock::time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" {")
           + QString::number(codigo) + QLatin1Char('}');
}

} // namespace checkin
