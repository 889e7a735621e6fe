/*
 * Sends each request as an HTTP POST with its body converted to Windows-1252, a transfer timeout
 * and redirects left unfollowed, and turns the finished reply into an Outcome for the caller's
 * callback. The replies are children of the network manager, which is how abortPending and
 * dropPending find them. abortPending lets the finished handler run, so callers hear about it as
 * unanswered; dropPending disconnects the handler first, so no callback runs. The destructor drops
 * every pending reply, so no callback reaches a caller that is already gone.
 */
#include "biometrics/controlid/ControlIdClient.h"

#include "biometrics/controlid/ControlIdFrames.h"
#include "biometrics/controlid/ControlIdRequests.h"
#include "core/Windows1252.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace biometrics::controlid {

namespace {

// An answer larger than this is no terminal's; it is cut off and fails.
constexpr qint64 MaxAnswer = 256 * 1024;
// This property marks a reply aborted for its size, so the finished handler can tell that abort
// apart from the others.
constexpr const char *TooLarge = "tooLarge";

// Timeouts and cancellations share one message; any other error keeps its number, as in "falha de
// rede (99)".
QString errorText(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("sem resposta no tempo limite");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("conexão recusada");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("conexão fechada pelo terminal");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("terminal não encontrado");
    default:
        return QStringLiteral("falha de rede (%1)").arg(int(reply->error()));
    }
}

} // namespace

ControlIdClient::ControlIdClient(int timeLimitMs, QObject *parent) : QObject(parent), m_timeLimitMs(timeLimitMs)
{
}

ControlIdClient::~ControlIdClient()
{
    dropPending();
}

void ControlIdClient::post(const QString &address, const TerminalRequest &request, const QString &session, Done done)
{
    QNetworkRequest http(QUrl(requestUrl(address, request.page, session), QUrl::StrictMode));
    http.setHeader(QNetworkRequest::ContentTypeHeader, JsonContentType);
    http.setTransferTimeout(m_timeLimitMs);
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.post(http, core::toWindows1252(request.body));
    // downloadProgress reports the bytes received so far; past 256 KiB the reply is marked and
    // aborted, so the finished handler reports it unanswered.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxAnswer) {
            reply->setProperty(TooLarge, true);
            reply->abort();
        }
    });
    // The answer's text counts whatever its HTTP status.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        // deleteLater frees the reply only after the handler returns, so reading it below is still
        // valid.
        reply->deleteLater();
        Outcome outcome;
        // An HTTP status counts as an answer even when it is an error status, such as 500, so its
        // text reaches the caller; an oversized or cancelled reply does not count.
        outcome.answered = !reply->property(TooLarge).toBool()
                           && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                           && reply->error() != QNetworkReply::OperationCanceledError;
        if (outcome.answered) {
            outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            outcome.answer = reply->readAll();
        } else {
            outcome.errorNumber = int(reply->error());
            outcome.error =
                reply->property(TooLarge).toBool() ? QStringLiteral("resposta grande demais") : errorText(reply);
        }
        done(outcome);
    });
}

void ControlIdClient::abortPending()
{
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>()) {
        if (reply->isRunning())
            reply->abort();
    }
}

void ControlIdClient::dropPending()
{
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>()) {
        // abort emits finished, so the handler is disconnected first; otherwise the callback would
        // run for a dropped request.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace biometrics::controlid
