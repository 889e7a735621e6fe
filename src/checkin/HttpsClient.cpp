#include "checkin/HttpsClient.h"

#include "core/log/ErrorLog.h"

#include <algorithm>
#include <cstring>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace checkin {

namespace {

// The reason phrases of the status codes a web service answers with.
QString reasonPhrase(int status)
{
    static const QHash<int, QString> phrases = {
        {100, QStringLiteral("Continue")},
        {101, QStringLiteral("Switching Protocols")},
        {200, QStringLiteral("OK")},
        {201, QStringLiteral("Created")},
        {202, QStringLiteral("Accepted")},
        {203, QStringLiteral("Non-Authoritative Information")},
        {204, QStringLiteral("No Content")},
        {205, QStringLiteral("Reset Content")},
        {206, QStringLiteral("Partial Content")},
        {300, QStringLiteral("Multiple Choices")},
        {301, QStringLiteral("Moved Permanently")},
        {302, QStringLiteral("Found")},
        {303, QStringLiteral("See Other")},
        {304, QStringLiteral("Not Modified")},
        {307, QStringLiteral("Temporary Redirect")},
        {308, QStringLiteral("Permanent Redirect")},
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {402, QStringLiteral("Payment Required")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {406, QStringLiteral("Not Acceptable")},
        {408, QStringLiteral("Request Timeout")},
        {409, QStringLiteral("Conflict")},
        {410, QStringLiteral("Gone")},
        {411, QStringLiteral("Length Required")},
        {412, QStringLiteral("Precondition Failed")},
        {413, QStringLiteral("Content Too Large")},
        {415, QStringLiteral("Unsupported Media Type")},
        {422, QStringLiteral("Unprocessable Content")},
        {425, QStringLiteral("Too Early")},
        {428, QStringLiteral("Precondition Required")},
        {429, QStringLiteral("Too Many Requests")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Timeout")},
        {505, QStringLiteral("HTTP Version Not Supported")},
    };
    return phrases.value(status);
}

// A request body read once: sequential, so the network layer cannot rewind it and send the
// request again on a new connection after the first one closed unanswered (the partner may have
// counted the first).
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 size = std::min(maxSize, qint64(m_bytes.size()) - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(size));
        m_read += size;
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// Why a request got no answer. A connection closed before any answer is said as such, also
// where the network layer found it only when it would have sent the request again.
QString failureOf(const QNetworkReply &reply)
{
    if (reply.error() == QNetworkReply::RemoteHostClosedError || reply.error() == QNetworkReply::ContentReSendError)
        return QStringLiteral("conexão encerrada pelo parceiro sem resposta");
    return reply.errorString();
}

// An HTTP status that is not a success still is an answer; a failure of the connection (an
// answer cut off included), of the TLS handshake, of a proxy or of the protocol is not.
bool answerArrived(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const QNetworkReply::NetworkError error = reply.error();
    const bool transportFailure = error > QNetworkReply::NoError && error <= QNetworkReply::UnknownProxyError;
    return !transportFailure && error != QNetworkReply::ProtocolFailure;
}

} // namespace

HttpsClient::HttpsClient(const QList<QSslCertificate> &trustedCas, int timeLimitMs)
    : m_tls(QSslConfiguration::defaultConfiguration())
    , m_timeLimitMs(timeLimitMs)
{
    if (!trustedCas.isEmpty())
        m_tls.setCaCertificates(trustedCas);
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpAnswer HttpsClient::post(const QUrl &url, const Headers &headers, const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Each request on a connection of its own, sent once: no connection kept to be found closed
    // at the next request, and no request sent again.
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    OneShotBody upload(body);
    const std::unique_ptr<QNetworkReply> reply(m_manager.post(request, &upload));
    HttpAnswer answer;
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        answer.body += reply->readAll();
        if (answer.body.size() > MaxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [&] {
        timedOut = true;
        reply->abort();
    });
    limit.start(m_timeLimitMs);
    if (!reply->isFinished())
        loop.exec();
    limit.stop();
    if (reply->isOpen())
        answer.body += reply->readAll();

    if (tooLarge) {
        answer.failure = QStringLiteral("resposta maior que %1 KiB recusada").arg(MaxBodyBytes / 1024);
        core::logError(QStringLiteral("HttpsClient"),
                       url.toString(QUrl::RemoveUserInfo) + QStringLiteral(": ") + answer.failure);
    } else if (timedOut) {
        answer.failure = QStringLiteral("sem resposta em %1 ms").arg(m_timeLimitMs);
    } else if (!answerArrived(*reply)) {
        answer.failure = failureOf(*reply);
    } else {
        answer.answered = true;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return answer;
    }
    answer.body.clear();
    return answer;
}

QString HttpsClient::statusLine(int status)
{
    QString line = QStringLiteral("HTTP/1.1 %1").arg(status);
    const QString reason = reasonPhrase(status);
    if (!reason.isEmpty())
        line += QLatin1Char(' ') + reason;
    return line;
}

} // namespace checkin
