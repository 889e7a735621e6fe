/*
 * Fakes a controller whose CGI requests need HTTP Digest credentials. Each connection's bytes
 * collect in their own buffer, and serve handles every complete head in it in order. authorised
 * recomputes the Digest response from the configured user and password and the fixed realm and
 * nonce. A request that fails gets a 401 with the challenge and adds to the challenge count; an
 * accepted one is recorded and then stalled, answered from the script by path prefix, or answered
 * 404. Every received byte is also kept raw, rejected requests included.
 */
#include "fakes/intelbras/IntelbrasPeer.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <memory>

namespace fakes {

namespace {

// The realm and nonce never change, so each challenge is identical and a response can be checked
// against these same values.
const QByteArray Realm = "Login to 5C0B1E7PAZ";
const QByteArray Nonce = "1843962417";

QByteArray md5(const QByteArray &text)
{
    // toHex gives lowercase hex, the form in which the Digest hashes are chained and compared.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The parameters of a Digest Authorization header.
QMap<QByteArray, QByteArray> digestParameters(const QByteArray &value)
{
    QMap<QByteArray, QByteArray> parameters;
    // A value is either quoted, and may then contain commas, or unquoted, running up to a comma or
    // whitespace. For example, username="u", nc=00000001 gives username→u and nc→00000001.
    static const QRegularExpression pair(QStringLiteral(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re"));
    auto matches = pair.globalMatch(QString::fromLatin1(value));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // A null capture 2 means the unquoted alternative matched; a quoted empty value such as
        // opaque="" is captured as empty, not null.
        parameters.insert(match.captured(1).toLatin1(),
                          (match.captured(2).isNull() ? match.captured(3) : match.captured(2)).toLatin1());
    }
    return parameters;
}

QByteArray httpAnswer(const QByteArray &status, const QByteArray &body, const QByteArray &extraHeader = {})
{
    // extraHeader must end with its own CR LF. Content-Length is always sent, so a client can find
    // the end even of an empty body.
    return "HTTP/1.1 " + status + "\r\n" + extraHeader
           + "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

IntelbrasPeer::IntelbrasPeer(QByteArray user, QByteArray password)
    : m_user(std::move(user))
    , m_password(std::move(password))
{
    connect(&m_server, &QTcpServer::newConnection, this, &IntelbrasPeer::take);
    // Port 0 lets the system choose a free port, and port() reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

bool IntelbrasPeer::waitForRequests(qsizetype count)
{
    // Only accepted requests count here; challenged requests do not.
    return QTest::qWaitFor([&] { return m_requestLines.size() >= count; }, WaitMs);
}

void IntelbrasPeer::take()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        auto pending = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, this, [this, client, pending] {
            const QByteArray bytes = client->readAll();
            // m_received keeps every byte, while pending loses each head as serve handles it.
            m_received += bytes;
            *pending += bytes;
            serve(client, *pending);
        });
    }
}

// Requests without a body, one after the other on the connection.
void IntelbrasPeer::serve(QTcpSocket *client, QByteArray &pending)
{
    for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
        const QList<QByteArray> lines = pending.left(end).split('\n');
        // The head is removed before answering, so the next iteration looks for the request after
        // it; any body bytes would be read as part of the next head.
        pending.remove(0, end + 4);
        const QByteArray requestLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = requestLine.split(' ');
        const QByteArray method = parts.value(0);
        const QByteArray uri = parts.value(1);
        // Only the header lines, without the request line, are searched for credentials.
        if (!authorised(method, uri, lines.mid(1))) {
            ++m_challenges;
            client->write(httpAnswer("401 Unauthorized", {},
                                     "WWW-Authenticate: Digest realm=\"" + Realm + "\", qop=\"auth\", nonce=\"" + Nonce
                                         + "\", opaque=\"\"\r\n"));
            // The connection stays open, so a client can retry with credentials on the same
            // socket.
            continue;
        }
        m_requestLines.append(requestLine);
        // A stalled request is recorded but gets no answer; matching is by prefix of the full URI,
        // query included.
        if (std::any_of(m_stalled.cbegin(), m_stalled.cend(),
                        [&](const QByteArray &path) { return uri.startsWith(path); }))
            continue;
        QByteArray body;
        bool scripted = false;
        // Every scripted path that is a prefix of the URI is a prefix of every longer one, and
        // QMap iterates keys in ascending order, so the last match is the longest. For example,
        // "/cgi-bin/AccessUser.cgi" wins over "/cgi-bin/A".
        for (auto it = m_script.cbegin(); it != m_script.cend(); ++it) {
            if (uri.startsWith(it.key())) {
                body = it.value();
                scripted = true;
            }
        }
        client->write(scripted ? httpAnswer("200 OK", body) : httpAnswer("404 Not Found", {}));
    }
}

bool IntelbrasPeer::authorised(const QByteArray &method, const QByteArray &uri, const QList<QByteArray> &headers) const
{
    // Only the first Digest Authorization header decides; with none, the request is rejected.
    for (const QByteArray &header : headers) {
        // The comparison is on a lower-cased copy, so the header name and scheme match in any
        // case.
        if (!header.toLower().startsWith("authorization: digest "))
            continue;
        const auto p = digestParameters(header.mid(header.indexOf("Digest ") + 7));
        // The username, the URI (which must equal the one in the request line) and the nonce must
        // all match before the hash is checked.
        if (p.value("username") != m_user || p.value("uri") != uri || p.value("nonce") != Nonce)
            return false;
        // Digest with qop auth: HA1 is MD5(user:realm:password), HA2 is MD5(method:uri), and the
        // response is MD5(HA1:nonce:nc:cnonce:qop:HA2), with nc, cnonce and qop taken as the
        // client sent them.
        const QByteArray ha1 = md5(m_user + ':' + Realm + ':' + m_password);
        const QByteArray ha2 = md5(method + ':' + uri);
        const QByteArray expected =
            md5(ha1 + ':' + Nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop") + ':' + ha2);
        return p.value("response") == expected;
    }
    return false;
}

} // namespace fakes
