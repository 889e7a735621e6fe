#include "core/database/ServerTlsRelay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <optional>
#include <utility>

namespace core {

namespace {

// The MySQL protocol's capability bits and bytes the relay reads or changes.
constexpr quint32 ClientProtocol41 = 0x200;
constexpr quint32 ClientSsl = 0x800;
constexpr char HandshakeV10 = 10;
constexpr char OkHeader = char(0x00);
constexpr char ErrHeader = char(0xFF);
constexpr int HeaderBytes = 4;
constexpr int SslRequestBytes = 32; // capabilities, packet size, character set, filler
constexpr int UnreachableErrorNumber = ServerTlsRelay::UnreachableErrorNumber;
constexpr int RefusedErrorNumber = ServerTlsRelay::TlsRefusedErrorNumber;

struct Packet
{
    quint8 sequence = 0;
    QByteArray payload;
};

// Takes one whole packet off the front of buffer; none while it is still arriving.
std::optional<Packet> takePacket(QByteArray &buffer)
{
    if (buffer.size() < HeaderBytes)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(buffer.constData());
    const qsizetype length = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
    if (buffer.size() < HeaderBytes + length)
        return std::nullopt;
    Packet packet{bytes[3], buffer.mid(HeaderBytes, length)};
    buffer.remove(0, HeaderBytes + length);
    return packet;
}

QByteArray packetBytes(quint8 sequence, const QByteArray &payload)
{
    const auto length = quint32(payload.size());
    QByteArray bytes;
    bytes.reserve(HeaderBytes + payload.size());
    bytes.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF)).append(char((length >> 16) & 0xFF));
    bytes.append(char(sequence)).append(payload);
    return bytes;
}

// Where the capability bits of a server's greeting start: after the version text, the
// connection id, the first part of the scramble and a filler byte; -1 when it is too short.
qsizetype greetingCapabilities(const QByteArray &greeting)
{
    const qsizetype versionEnd = greeting.indexOf('\0', 1);
    const qsizetype at = versionEnd + 1 + 4 + 8 + 1;
    return versionEnd < 0 || greeting.size() < at + 2 ? -1 : at;
}

struct RelayTarget
{
    QString host;
    quint16 port = 0;
    QList<QSslCertificate> ca;
    int connectMs = 0;
};

// One driver connection and its server connection. The driver is shown the server's greeting
// without TLS, so it sends its login in plain text to the relay; the relay asks the server for
// TLS with the login's first bytes, checks the server, sends the login over TLS and renumbers
// the packets of the login exchange (the request for TLS took one number). From the end of the
// login on it passes the bytes as they come.
class RelaySession : public QObject
{
public:
    RelaySession(QLocalSocket *driver, const RelayTarget &target, QObject *parent)
        : QObject(parent)
        , m_driver(driver)
        , m_target(target)
    {
        m_driver->setParent(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(target.ca);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_server.setSslConfiguration(tls);
        m_server.setPeerVerifyName(target.host);
        connect(m_driver, &QLocalSocket::readyRead, this, &RelaySession::fromDriver);
        connect(m_driver, &QLocalSocket::disconnected, this, &RelaySession::finish);
        connect(&m_server, &QSslSocket::readyRead, this, &RelaySession::fromServer);
        connect(&m_server, &QSslSocket::encrypted, this, &RelaySession::sendLogin);
        connect(&m_server, &QSslSocket::disconnected, this, &RelaySession::finish);
        connect(&m_server, &QSslSocket::errorOccurred, this, &RelaySession::serverFailed);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            refuse(UnreachableErrorNumber, QStringLiteral("o servidor %1:%2 não respondeu em %3 s")
                                               .arg(m_target.host)
                                               .arg(m_target.port)
                                               .arg((m_target.connectMs + 999) / 1000));
        });
        m_deadline.start(target.connectMs);
        m_server.connectToHost(target.host, target.port);
    }

private:
    enum class Phase { Greeting, Login, Tls, Authentication, Open, Closed };

    void fromServer()
    {
        if (m_phase == Phase::Open) {
            m_driver->write(m_server.readAll());
            return;
        }
        m_fromServer += m_server.readAll();
        while (m_phase == Phase::Greeting || m_phase == Phase::Authentication) {
            const std::optional<Packet> packet = takePacket(m_fromServer);
            if (!packet)
                return;
            if (m_phase == Phase::Authentication) {
                passAuthentication(*packet);
            } else if (!m_fromServer.isEmpty()) { // more behind the greeting, in the same read
                refuse(RefusedErrorNumber, plainTextRefusal());
                return;
            } else {
                takeGreeting(*packet);
            }
        }
        // A server says nothing between its greeting and TLS: these bytes were put on the way
        // by someone else. They are dropped unread, and the driver's login, on its way now,
        // is answered with the refusal.
        if (m_phase == Phase::Login && !m_fromServer.isEmpty()) {
            m_plainTextAfterGreeting = true;
            m_fromServer.clear();
        }
    }

    void fromDriver()
    {
        if (m_phase == Phase::Open) {
            m_server.write(m_driver->readAll());
            return;
        }
        m_fromDriver += m_driver->readAll();
        while (m_phase == Phase::Login || m_phase == Phase::Authentication) {
            const std::optional<Packet> packet = takePacket(m_fromDriver);
            if (!packet)
                return;
            if (m_phase == Phase::Login)
                askForTls(*packet);
            else
                m_server.write(packetBytes(quint8(packet->sequence + 1), packet->payload));
        }
    }

    void takeGreeting(const Packet &packet)
    {
        QByteArray greeting = packet.payload;
        if (greeting.startsWith(ErrHeader)) { // the server's own refusal, for the driver to read
            m_driver->write(packetBytes(packet.sequence, greeting));
            close();
            return;
        }
        const qsizetype capabilities = greetingCapabilities(greeting);
        if (!greeting.startsWith(HandshakeV10) || capabilities < 0) {
            refuse(RefusedErrorNumber, QStringLiteral("o servidor %1 não fala o protocolo do MariaDB").arg(place()));
            return;
        }
        if (!(qFromLittleEndian<quint16>(greeting.constData() + capabilities) & ClientSsl)) {
            refuse(RefusedErrorNumber,
                   QStringLiteral("o servidor %1 não aceita TLS, exigido com um certificado CA").arg(place()));
            return;
        }
        greeting[capabilities + 1] = char(greeting.at(capabilities + 1) & ~char(ClientSsl >> 8));
        m_driver->write(packetBytes(packet.sequence, greeting));
        m_phase = Phase::Login;
    }

    void askForTls(const Packet &packet)
    {
        // What the socket holds in plain text now would be read as the server's first TLS bytes.
        if (m_server.bytesAvailable() > 0)
            m_plainTextAfterGreeting = true;
        if (refusedForPlainText())
            return;
        m_login = packet.payload;
        if (m_login.size() < SslRequestBytes || !(qFromLittleEndian<quint32>(m_login.constData()) & ClientProtocol41)) {
            refuse(RefusedErrorNumber, QStringLiteral("pedido de conexão sem o protocolo 4.1"));
            return;
        }
        m_login[1] = char(m_login.at(1) | char(ClientSsl >> 8));
        m_loginSequence = quint8(packet.sequence + 1);
        m_server.write(packetBytes(packet.sequence, m_login.left(SslRequestBytes)));
        m_phase = Phase::Tls;
        m_server.startClientEncryption();
    }

    void sendLogin()
    {
        m_phase = Phase::Authentication;
        m_server.write(packetBytes(m_loginSequence, m_login));
        m_login.clear();
        fromDriver();
    }

    // The server's answers while the login goes on; its OK or error ends the login.
    void passAuthentication(const Packet &packet)
    {
        m_driver->write(packetBytes(quint8(packet.sequence - 1), packet.payload));
        if (!packet.payload.startsWith(OkHeader) && !packet.payload.startsWith(ErrHeader))
            return;
        m_phase = Phase::Open;
        m_deadline.stop();
        m_driver->write(std::exchange(m_fromServer, {}));
        m_server.write(std::exchange(m_fromDriver, {}));
    }

    void serverFailed(QAbstractSocket::SocketError error)
    {
        if (refusedForPlainText())
            return;
        if (m_phase == Phase::Authentication || m_phase == Phase::Open || m_phase == Phase::Closed) {
            finish();
            return;
        }
        if (error == QAbstractSocket::SslHandshakeFailedError) {
            QStringList reasons;
            for (const QSslError &sslError : m_server.sslHandshakeErrors())
                reasons.append(sslError.errorString());
            if (reasons.isEmpty()) // not the certificate: bytes that are no TLS, or no common protocol
                refuse(RefusedErrorNumber,
                       QStringLiteral("o TLS com o servidor %1 falhou: %2").arg(place(), m_server.errorString()));
            else
                refuse(RefusedErrorNumber, QStringLiteral("o certificado do servidor %1 foi recusado: %2")
                                               .arg(place(), reasons.join(QStringLiteral("; "))));
            return;
        }
        refuse(UnreachableErrorNumber,
               QStringLiteral("o servidor %1 não pôde ser alcançado: %2").arg(place(), m_server.errorString()));
    }

    // Tells the driver why, as the error packet it waits for, and ends both connections.
    void refuse(int number, const QString &why)
    {
        if (m_phase == Phase::Closed)
            return;
        QByteArray error;
        error.append(ErrHeader).append(char(number & 0xFF)).append(char((number >> 8) & 0xFF));
        // After the greeting the driver reads errors in the 4.1 form, with a state.
        const bool afterGreeting = m_phase != Phase::Greeting;
        if (afterGreeting)
            error.append("#HY000");
        error.append(why.toUtf8());
        m_driver->write(packetBytes(afterGreeting ? 2 : 0, error));
        close();
    }

    // Ends both connections; the session goes once the driver's socket has passed on what
    // was written to it.
    void close()
    {
        m_phase = Phase::Closed;
        m_deadline.stop();
        m_server.abort();
        if (m_driver->state() == QLocalSocket::UnconnectedState)
            deleteLater();
        else
            m_driver->disconnectFromServer();
    }

    // One side went away: the other is closed after what is left for it.
    void finish()
    {
        if (m_phase == Phase::Closed) {
            if (m_driver->state() == QLocalSocket::UnconnectedState)
                deleteLater();
            return;
        }
        if (refusedForPlainText())
            return;
        m_driver->write(std::exchange(m_fromServer, {}));
        m_server.disconnectFromHost();
        close();
    }

    QString place() const { return QStringLiteral("%1:%2").arg(m_target.host).arg(m_target.port); }
    QString plainTextRefusal() const
    {
        return QStringLiteral("dados em texto claro vindos de %1 antes do TLS, que nenhum servidor envia "
                              "(possível interceptação na rede): conexão recusada")
            .arg(place());
    }
    // Plain text came from the server's side after its greeting: the driver is refused.
    bool refusedForPlainText()
    {
        if (m_plainTextAfterGreeting)
            refuse(RefusedErrorNumber, plainTextRefusal());
        return m_plainTextAfterGreeting;
    }

    QLocalSocket *m_driver;
    RelayTarget m_target;
    QSslSocket m_server;
    QTimer m_deadline;
    Phase m_phase = Phase::Greeting;
    QByteArray m_fromServer;
    QByteArray m_fromDriver;
    QByteArray m_login;
    quint8 m_loginSequence = 0;
    bool m_plainTextAfterGreeting = false;
};

// A local socket whose connections go to one server.
class Relay : public QObject
{
public:
    Relay(const RelayTarget &target, QObject *parent) : QObject(parent), m_target(target)
    {
        m_listener.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&m_listener, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *driver = m_listener.nextPendingConnection())
                new RelaySession(driver, m_target, this);
        });
    }
    bool listen(const QString &path) { return m_listener.listen(path); }
    QString failure() const { return m_listener.errorString(); }

private:
    RelayTarget m_target;
    QLocalServer m_listener;
};

// The relays' thread and folder, made at the first relay and ended with the application.
class RelayHost
{
public:
    RelayHost()
    {
        m_thread.setObjectName(QStringLiteral("ServerTlsRelay"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~RelayHost()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { qDeleteAll(m_relays); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString socketFor(const QString &key, const RelayTarget &target, QString *error)
    {
        const QMutexLocker lock(&m_mutex);
        if (const auto known = m_sockets.constFind(key); known != m_sockets.cend())
            return known.value();
        if (!m_folder.isValid()) {
            *error = QStringLiteral("pasta dos soquetes locais não criada: ") + m_folder.errorString();
            return {};
        }
        const QString path = m_folder.filePath(QString::number(m_sockets.size()));
        QString failure;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                auto *relay = new Relay(target, nullptr);
                if (relay->listen(path)) {
                    m_relays.append(relay);
                    return;
                }
                failure = relay->failure();
                delete relay;
            },
            Qt::BlockingQueuedConnection);
        if (!failure.isEmpty()) {
            *error = QStringLiteral("soquete local %1 não criado: %2").arg(path, failure);
            return {};
        }
        m_sockets.insert(key, path);
        return path;
    }

private:
    QThread m_thread;
    QObject m_context; // lives on the thread; the relays are made and deleted through it
    QList<Relay *> m_relays;
    QTemporaryDir m_folder{QDir(QDir::tempPath()).filePath(QStringLiteral("controle-acesso-tls-XXXXXX"))};
    QHash<QString, QString> m_sockets;
    QMutex m_mutex;
};

QMutex hostMutex;
RelayHost *relayHost = nullptr;

void endRelays()
{
    const QMutexLocker lock(&hostMutex);
    delete std::exchange(relayHost, nullptr);
}

RelayHost &relays()
{
    const QMutexLocker lock(&hostMutex);
    if (!relayHost) {
        relayHost = new RelayHost;
        qAddPostRoutine(endRelays);
    }
    return *relayHost;
}

} // namespace

QString ServerTlsRelay::localSocket(const QString &host, quint16 port, const QString &caFile, int connectSeconds,
                                    QString *error)
{
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (ca.isEmpty()) {
        *error = QStringLiteral("certificado CA sem certificado legível: ") + caFile;
        return {};
    }
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(host).arg(port).arg(QFileInfo(caFile).absoluteFilePath()).arg(connectSeconds);
    return relays().socketFor(key, {host, port, ca, connectSeconds * 1000}, error);
}

} // namespace core
