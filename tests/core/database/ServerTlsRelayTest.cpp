#include "core/database/Database.h"
#include "core/database/DatabaseServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

const QString Certificates = QStringLiteral(STATION_TEST_CERTIFICATES);

QByteArray packet(quint8 sequence, const QByteArray &payload)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()), bytes.data()); // the fourth byte is overwritten
    bytes[3] = char(sequence);
    return bytes + payload;
}

// A MariaDB greeting that offers TLS.
QByteArray greeting()
{
    QByteArray payload;
    payload.append(char(10)).append("10.11.6-MariaDB").append('\0');
    payload.append("\x07\x00\x00\x00", 4);   // connection id
    payload.append("abcdefgh").append('\0'); // scramble, first part, and filler
    // LONG_PASSWORD, FOUND_ROWS, LONG_FLAG, CONNECT_WITH_DB, PROTOCOL_41, SSL, TRANSACTIONS,
    // SECURE_CONNECTION; MULTI_STATEMENTS, MULTI_RESULTS, PS_MULTI_RESULTS, PLUGIN_AUTH
    payload.append("\x0f\xaa", 2).append(char(45)).append("\x02\x00", 2).append("\x0f\x00", 2);
    payload.append(char(21)).append(QByteArray(10, '\0'));
    payload.append("ijklmnopqrst").append('\0').append("mysql_native_password").append('\0');
    return packet(0, payload);
}

// The server's answer to a login that follows the request for TLS: the packet after the login's.
constexpr quint8 AnswerSequence = 3;

QByteArray okPacket()
{
    return packet(AnswerSequence, QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7));
}

QByteArray errorPacket(int number, const QByteArray &text)
{
    QByteArray payload("\xff", 1);
    payload.append(char(number & 0xFF)).append(char(number >> 8)).append("#28000").append(text);
    return packet(AnswerSequence, payload);
}

QByteArray fileBytes(const QString &name)
{
    QFile file(QDir(Certificates).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes each connection as a TLS socket, which stays in plain text until asked.
class PlainThenTlsListener : public QTcpServer
{
public:
    explicit PlainThenTlsListener(std::function<void(QSslSocket *)> serve) : m_serve(std::move(serve)) {}

private:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        // Unbuffered: a read of the plain text takes no more than asked, and leaves the
        // client's first TLS bytes, which follow it at once, to the handshake.
        if (socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                        QIODevice::ReadWrite | QIODevice::Unbuffered))
            m_serve(socket);
        else
            delete socket;
    }

    std::function<void(QSslSocket *)> m_serve;
};

// A server with the test CA's certificate for 127.0.0.1 that speaks the start of a MariaDB login
// and sends `injected` in plain text where someone on the way would: with its greeting, right
// after it, or as the answer to the request for TLS. A login that reaches it over TLS gets
// `realAnswer`. It runs on a thread of its own: the driver holds the test's thread.
class InjectingServer
{
public:
    enum class Injection { WithGreeting, AfterGreeting, AfterTlsRequest };

    InjectingServer(Injection injection, const QByteArray &injected, const QByteArray &realAnswer)
        : m_injection(injection)
        , m_injected(injected)
        , m_realAnswer(realAnswer)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        inThread([this] {
            m_server = std::make_unique<PlainThenTlsListener>([this](QSslSocket *socket) { serve(socket); });
            m_server->listen(QHostAddress::LocalHost, 0);
        });
    }
    ~InjectingServer()
    {
        inThread([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    InjectingServer(const InjectingServer &) = delete;
    InjectingServer &operator=(const InjectingServer &) = delete;

    quint16 port() const { return m_server->serverPort(); }
    bool loginOverTls() const { return m_loginOverTls; }

private:
    void inThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    void serve(QSslSocket *socket)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(fileBytes(QStringLiteral("server.pem"))));
        tls.setPrivateKey(QSslKey(fileBytes(QStringLiteral("server.key")), QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(tls);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { read(socket); });
        if (m_injection == Injection::WithGreeting) {
            socket->write(greeting() + m_injected);
            return;
        }
        socket->write(greeting());
        if (m_injection == Injection::AfterGreeting) {
            socket->flush();
            socket->write(m_injected);
            socket->flush();
        }
    }

    void read(QSslSocket *socket)
    {
        if (socket->isEncrypted()) {
            m_loginOverTls = true;
            socket->readAll();
            socket->write(m_realAnswer);
            return;
        }
        constexpr int TlsRequestBytes = 4 + 32;
        if (socket->bytesAvailable() < TlsRequestBytes)
            return;
        socket->read(TlsRequestBytes);
        if (m_injection == Injection::AfterTlsRequest) {
            socket->write(m_injected);
            socket->flush();
        }
        socket->startServerEncryption();
    }

    Injection m_injection;
    QByteArray m_injected;
    QByteArray m_realAnswer;
    QThread m_thread;
    QObject m_context; // lives on the thread
    std::unique_ptr<PlainThenTlsListener> m_server;
    std::atomic<bool> m_loginOverTls = false;
};

// STARTTLS injection: someone on the way, without the server's key, answers the login in plain
// text before TLS stands, an error where the server would accept or a success where it would
// refuse. The connection is refused with the relay's own reason, and the account never reaches
// the server.
TEST(ServerTlsRelay, PlainTextFromTheServerBeforeTlsRefusesTheConnection)
{
    using Injection = InjectingServer::Injection;
    const QByteArray injectedError = errorPacket(1045, "INJETADO em texto claro antes do TLS");
    const QByteArray realError = errorPacket(1045, "Access denied (servidor verdadeiro)");
    const QString plainText = QStringLiteral("texto claro vindos de 127\\.0\\.0\\.1:\\d+ antes do TLS");
    const QString notTls = QStringLiteral("o TLS com o servidor");
    // Bytes written after the greeting may reach the relay after it asked for TLS: they are then
    // taken as the server's TLS, which they are not.
    const QString either = plainText + QLatin1Char('|') + notTls;
    const struct
    {
        const char *name;
        Injection injection;
        QByteArray injected;
        QByteArray realAnswer;
        QString reason; // a pattern
    } cases[] = {
        {"an error with the greeting", Injection::WithGreeting, injectedError, okPacket(), plainText},
        {"a success with the greeting", Injection::WithGreeting, okPacket(), realError, plainText},
        {"an error after the greeting", Injection::AfterGreeting, injectedError, okPacket(), either},
        {"a success after the greeting", Injection::AfterGreeting, okPacket(), realError, either},
        {"an error for the TLS request", Injection::AfterTlsRequest, injectedError, okPacket(), notTls},
        {"a success for the TLS request", Injection::AfterTlsRequest, okPacket(), realError, notTls},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const InjectingServer server(c.injection, c.injected, c.realAnswer);
        ASSERT_NE(server.port(), 0);
        core::DatabaseServer account;
        account.host = QStringLiteral("127.0.0.1");
        account.port = server.port();
        account.database = QStringLiteral("estacao");
        account.user = QStringLiteral("estacao");
        account.password = QStringLiteral("segredo");
        account.caFile = QDir(Certificates).filePath(QStringLiteral("ca.pem"));

        QString error;
        core::ServerFault fault = core::ServerFault::Server;
        EXPECT_FALSE(core::Database::openServer(account, QDir::tempPath(), &error, &fault));
        EXPECT_FALSE(core::Database::isOpen());
        EXPECT_TRUE(error.contains(QRegularExpression(c.reason))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::number(account.port))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("INJETADO"))) << error.toStdString();
        EXPECT_EQ(fault, core::ServerFault::Certificate);
        EXPECT_FALSE(server.loginOverTls());
        core::Database::close();
    }
}

} // namespace
