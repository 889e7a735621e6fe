#include "fakes/HttpsStandIn.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <optional>

namespace fakes {

namespace {

const QByteArray HeaderEnd("\r\n\r\n");

// The folder named by the STATION_TEST_CERTIFICATES macro, used when no folder is given.
const QString BuildCertificates = QStringLiteral(STATION_TEST_CERTIFICATES);

QString certificateFile(const QString &name, const QString &folder = BuildCertificates)
{
    return folder + QLatin1Char('/') + name;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file stops the run with qFatal instead of loading an empty certificate or key.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test certificate %s", qPrintable(path));
    return file.readAll();
}

QString certificateName(HttpsStandIn::Certificate certificate)
{
    switch (certificate) {
    case HttpsStandIn::Certificate::SelfSigned:
        return QStringLiteral("self-signed");
    case HttpsStandIn::Certificate::OtherName:
        return QStringLiteral("other-name");
    case HttpsStandIn::Certificate::Trusted:
        break;
    }
    // Trusted leaves the switch and gets the "server" files.
    return QStringLiteral("server");
}

// One request taken off the front of buffer, when it has arrived whole.
std::optional<HttpsStandIn::Request> takeRequest(QByteArray &buffer)
{
    // Returns nullopt until "\r\n\r\n" has arrived and the body is complete. With the header end
    // at 40 and Content-Length 5, it needs 40+4+5 = 49 bytes, then removes those 49 and leaves any
    // further request in the buffer.
    const qsizetype headerEnd = buffer.indexOf(HeaderEnd);
    if (headerEnd < 0)
        return std::nullopt;
    HttpsStandIn::Request request;
    // Splitting on '\n' and trimming each line also drops the '\r' of each CRLF.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // With no Content-Length header, the empty value converts to 0, so the request has no body.
    const qsizetype length = request.header("Content-Length").toLongLong();
    const qsizetype bodyStart = headerEnd + HeaderEnd.size();
    if (buffer.size() < bodyStart + length)
        return std::nullopt;
    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);
    return request;
}

} // namespace

QByteArray HttpsStandIn::Request::header(const QByteArray &name) const
{
    // Names match case-insensitively. The first match wins, and an absent header gives an empty
    // array.
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpsStandIn::HttpsStandIn(Certificate certificate, const QString &folder)
{
    const QString name = certificateName(certificate);
    const QString from = folder.isEmpty() ? BuildCertificates : folder;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readAll(certificateFile(name + QStringLiteral(".pem"), from))));
    tls.setPrivateKey(QSslKey(readAll(certificateFile(name + QStringLiteral(".key"), from)), QSsl::Ec));
    // Client certificates are not requested.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &HttpsStandIn::accept);
    // Port 0 picks a free port, which port() and url() then report.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the HTTPS stand-in cannot listen: %s", qPrintable(m_server.errorString()));
}

QList<QSslCertificate> HttpsStandIn::testCa()
{
    // Always read from the build's folder, even when the constructor was given another folder.
    return {QSslCertificate(readAll(certificateFile(QStringLiteral("ca.pem"))))};
}

QByteArray HttpsStandIn::httpAnswer(int status, const QByteArray &reason, const QByteArray &body,
                                    const QByteArray &contentType)
{
    // With status 200, reason "OK" and body "{}", this gives "HTTP/1.1 200 OK\r\nContent-Type:
    // application/json\r\nContent-Length: 2\r\n\r\n{}". An empty contentType drops that header.
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        answer += "Content-Type: " + contentType + "\r\n";
    return answer + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QUrl HttpsStandIn::url() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port()));
}

void HttpsStandIn::accept()
{
    while (m_server.hasPendingConnections()) {
        auto *socket = static_cast<QSslSocket *>(m_server.nextPendingConnection());
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Read at once, so bytes that came before readyRead was connected are not left waiting.
        readFrom(socket);
    }
}

void HttpsStandIn::readFrom(QSslSocket *socket)
{
    // A partial request is carried over between calls in the socket's "buffer" property.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    while (const std::optional<Request> request = takeRequest(buffer)) {
        m_requests.append(*request);
        // With never set, requests are still recorded but get no answer.
        if (m_answer.never)
            continue;
        if (m_answer.delayMs > 0)
            QTimer::singleShot(m_answer.delayMs, socket, [this, socket] { answer(socket); });
        else
            answer(socket);
    }
    socket->setProperty("buffer", buffer);
}

void HttpsStandIn::answer(QSslSocket *socket)
{
    if (m_answer.cutAfter < 0) {
        socket->write(m_answer.bytes);
        return;
    }
    // Sends only the first cutAfter bytes (nothing when it is 0) and then closes the connection.
    socket->write(m_answer.bytes.left(m_answer.cutAfter));
    socket->disconnectFromHost();
}

} // namespace fakes
