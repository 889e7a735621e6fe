#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QUrl>
#include <utility>

namespace fakes {

// An HTTPS peer on 127.0.0.1 and a free port. It records every request it reads and answers
// each with the scripted bytes, at once, late, cut off or never.
class HttpsStandIn : public QObject
{
public:
    // The certificate the stand-in shows: one for 127.0.0.1 signed by the test CA, a
    // self-signed one for 127.0.0.1, or one signed by the test CA for another name.
    enum class Certificate { Trusted, SelfSigned, OtherName };

    struct Answer
    {
        QByteArray bytes;        // status line, headers and body, as sent
        int delayMs = 0;         // how long to wait before answering
        bool never = false;      // keep the connection open and say nothing
        qsizetype cutAfter = -1; // close the connection after this many bytes of the answer
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;                                // the path as the request line has it
        QList<std::pair<QByteArray, QByteArray>> headers; // in order, as written
        QByteArray body;

        QByteArray header(const QByteArray &name) const; // the first of that name, any case
    };

    // folder: where the certificates are, as MakeCertificates.cmake makes them; empty for the
    // build's.
    explicit HttpsStandIn(Certificate certificate = Certificate::Trusted, const QString &folder = {});

    // The test CA: what a client must trust to accept the stand-in.
    static QList<QSslCertificate> testCa();
    // An answer with a status line, Content-Type and Content-Length.
    static QByteArray httpAnswer(int status, const QByteArray &reason, const QByteArray &body,
                                 const QByteArray &contentType = "application/json");

    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const; // https://127.0.0.1:<port>

    void answerWith(const Answer &answer) { m_answer = answer; }
    const QList<Request> &requests() const { return m_requests; }

private:
    void accept();
    void readFrom(QSslSocket *socket);
    void answer(QSslSocket *socket);

    QSslServer m_server;
    Answer m_answer;
    QList<Request> m_requests;
};

} // namespace fakes
