#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <utility>

namespace checkin {

// Request headers in the order they are sent: name, value.
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// What came back for one request.
struct HttpAnswer
{
    bool answered = false; // a whole HTTP answer arrived (any status)
    int status = 0;
    QByteArray body; // as received, error answers too
    QString failure; // without an answer: why
};

// The partners' HTTPS client. TLS is verified (the system's CAs unless others are given);
// redirects are not followed, so a 3xx is judged as an answer and no header reaches another
// host. Each request ends within the time limit, and an answer body above MaxBodyBytes is
// refused and logged. Waiting runs a local event loop: other events go on meanwhile.
class HttpsClient
{
public:
    static constexpr int DefaultTimeLimitMs = 10000;
    static constexpr qsizetype MaxBodyBytes = 64 * 1024;

    // trustedCas: the only authorities trusted; empty for the system's.
    explicit HttpsClient(const QList<QSslCertificate> &trustedCas = {}, int timeLimitMs = DefaultTimeLimitMs);

    HttpAnswer post(const QUrl &url, const Headers &headers, const QByteArray &body);

    // The status line of an answer: "HTTP/1.1 " + code + the standard reason phrase.
    static QString statusLine(int status);

private:
    QNetworkAccessManager m_manager;
    QSslConfiguration m_tls;
    int m_timeLimitMs;
};

} // namespace checkin
