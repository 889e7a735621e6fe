#include "biometrics/controlid/ControlIdDriver.h"

#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/controlid/ControlIdFrames.h"
#include "biometrics/controlid/ControlIdImage.h"
#include "biometrics/controlid/ControlIdTerminals.h"
#include "biometrics/engine/BitmapFile.h"
#include "core/Clock.h"
#include "core/ConfigStore.h"
#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Screen.h"
#include "core/SettingKeys.h"
#include "core/SharedDatabase.h"
#include "core/StationDevices.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/DeviceHandOff.h"
#include "handoff/DigitMask.h"
#include "handoff/PinBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QPalette>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <exception>

namespace biometrics {

namespace controlid {

namespace {

using Label = core::Screen::Label;

using core::CrLf;
const QString Stars = QString(30, QLatin1Char('*'));
const QString PersonKinds = QStringLiteral("AUPDT");
const QString ConnectionLost = QStringLiteral("Perda de conexão com o equipamento, tentando conectar novamente...");

// FormControlID: shown while the terminals are set up.
class StatusWindow : public QDialog
{
public:
    StatusWindow()
    {
        setObjectName(QStringLiteral("FormControlID"));
        setWindowTitle(QStringLiteral("Iniciando conexão com equipamentos ControlID"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(
            new QLabel(QStringLiteral("Inicializando serviço e aguardando configuração dos equipamentos..."), this));
    }
};

// The configured terminal's address, without a ":port" after it.
QString configuredAddress(const core::SettingKey &key)
{
    QString address = key.written().trimmed();
    if (address.count(QLatin1Char(':')) == 1)
        address = address.section(QLatin1Char(':'), 0, 0);
    return address;
}

bool sameHost(const QHostAddress &peer, const QString &configured)
{
    const QHostAddress address(configured);
    if (address.isNull())
        return peer.toString().compare(configured, Qt::CaseInsensitive) == 0;
    return peer.isEqual(address, QHostAddress::TolerantConversion);
}

int windowGrey()
{
    return qGray(QPalette().color(QPalette::Window).rgb());
}

} // namespace

// One terminal's connection, with the request being read from it.
class PushConnection : public QObject
{
public:
    PushConnection(QTcpSocket *accepted, QObject *parent) : QObject(parent), socket(accepted)
    {
        socket->setParent(this);
        deadline.setSingleShot(true);
    }
    bool open() const { return socket->state() == QAbstractSocket::ConnectedState; }

    // Closes the connection; it goes once no request of its own is being handled, as a
    // decision can run nested inside one.
    void discard()
    {
        socket->abort();
        if (handling > 0)
            discarded = true;
        else
            deleteLater();
    }
    void handled()
    {
        if (--handling == 0 && discarded)
            deleteLater();
    }

    QTcpSocket *socket;
    int handling = 0;
    bool discarded = false;
    // An identification of this connection waits for its answer: answers go in the order of
    // their requests, so the requests after it wait on the socket.
    bool awaitingAnswer = false;
    RequestReader reader;
    QTimer deadline;
};

// One terminal's listening port and its connection: a new connection replaces the one before.
class PushListener : public QObject
{
public:
    PushListener(ControlIdDriver &owner, const TerminalProfile &profile, const core::SettingKey &addressKey)
        : m_owner(owner)
        , m_screen(owner.m_parts.screen)
        , m_profile(profile)
        , m_addressKey(addressKey)
        , m_handOff(owner.m_parts.pinBox, profile.name)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { ConnectionRequest(); });
    }
    ~PushListener() override { close(); }

    bool listen(quint16 port)
    {
        m_port = port;
        m_failed = !m_server.listen(QHostAddress::Any, port);
        if (m_failed) {
            core::logError(m_profile.name,
                           QStringLiteral("porta %1 indisponível: %2").arg(port).arg(m_server.errorString()));
            return false;
        }
        m_port = m_server.serverPort();
        return true;
    }
    bool relisten() { return listen(m_port); }

    void close()
    {
        if (m_connection)
            m_connection->discard();
        m_server.close();
    }

    int socketState() const
    {
        if (!m_server.isListening())
            return m_failed ? 9 : 0;
        if (!m_connection)
            return 2;
        switch (m_connection->socket->state()) {
        case QAbstractSocket::ConnectedState:
            return 7;
        case QAbstractSocket::ClosingState:
            return 8;
        default:
            return 2;
        }
    }
    quint16 port() const { return m_server.isListening() ? m_server.serverPort() : m_port; }
    QPointer<PushConnection> connection() const { return m_connection; }
    const TerminalProfile &profile() const { return m_profile; }

    // An answer on the connection its request came on; a connection the terminal has closed
    // says so on the screen.
    void answer(const QPointer<PushConnection> &connection, const QByteArray &bytes)
    {
        if (!connection || !connection->open()) {
            m_screen.MostraMensagem(ConnectionLost);
            trace(QStringLiteral("Erro ") + ConnectionLost + QStringLiteral(" em ") + m_profile.name
                  + QStringLiteral(".DataArrival"));
            return;
        }
        connection->socket->write(bytes);
        if (std::exchange(connection->awaitingAnswer, false))
            QMetaObject::invokeMethod(
                connection, [this, connection] { DataArrival(connection); }, Qt::QueuedConnection);
    }
    // The release's answer, on the connection open now: a terminal with none has nothing to answer.
    void answerRelease(const QString &text)
    {
        if (m_connection && m_connection->open())
            answer(m_connection, eventAnswer(ReleasedEvent, text));
    }
    void answerEvent(const QPointer<PushConnection> &connection, int event, const QString &text)
    {
        answer(connection, eventAnswer(event, text));
    }
    // The screen message as the terminal's display shows it.
    void answerScreenMessage(const QPointer<PushConnection> &connection)
    {
        answerEvent(connection, MessageEvent, displayText(m_screen.mensagem()));
    }

    // A request with its time, between two lines of stars, in front of the log box.
    void trace(const QString &text)
    {
        if (!m_screen.logBoxesVisible())
            return;
        m_screen.addLogLine(m_profile.logBox,
                            Stars + CrLf + m_profile.traceHead + core::Clock::timeText() + CrLf + text + CrLf + Stars + CrLf);
    }
    void logLine(const QString &text)
    {
        if (m_screen.logBoxesVisible())
            m_screen.addLogLine(m_profile.logBox, core::Clock::dateTimeText() + text);
    }

    void ApagaImagens() { ApagaImagensBiometricas(core::programFolder()); }

private:
    void ConnectionRequest()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            if (!allowed(socket->peerAddress())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            if (m_connection)
                m_connection->discard();
            m_screen.setLabel(m_profile.connectedLabel, QStringLiteral("ControlID conectado ") + core::Clock::timeText());
            logLine(m_profile.connectionLog + CrLf);
            accept(socket);
        }
    }

    bool allowed(const QHostAddress &peer)
    {
        const QString configured = configuredAddress(m_addressKey);
        if (sameHost(peer, configured))
            return true;
        if (peer.toString() != m_lastRefused) {
            m_lastRefused = peer.toString();
            core::logError(
                m_profile.name,
                QStringLiteral("conexão de %1 recusada: o terminal configurado é %2").arg(m_lastRefused, configured));
        }
        return false;
    }

    void accept(QTcpSocket *socket)
    {
        auto *connection = new PushConnection(socket, this);
        m_connection = connection;
        QObject::connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { DataArrival(connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, connection, [connection] { connection->discard(); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, connection,
                         [this, connection](QAbstractSocket::SocketError error) { Error(connection, error); });
        QObject::connect(&connection->deadline, &QTimer::timeout, connection, [this, connection] {
            core::logError(m_profile.name, QStringLiteral("requisição incompleta em %1 ms descartada de %2")
                                               .arg(m_owner.m_bounds.requestMs)
                                               .arg(connection->socket->peerAddress().toString()));
            connection->socket->abort();
        });
        const QString peer = socket->peerAddress().toString();
        logLine(m_profile.acceptedLog + peer + QStringLiteral(" - ") + QString::number(socket->localPort()) + CrLf
                + CrLf);
        m_screen.setLabel(Label::Tempo, QStringLiteral("Conectado {") + peer + QStringLiteral(" : ")
                                            + QString::number(socket->localPort()) + QStringLiteral("}."));
        if (m_profile.connectedMessage)
            m_screen.MostraMensagem(QStringLiteral("Equipamento conectado."));
        if (m_owner.m_parts.showFacePanel)
            m_owner.m_parts.showFacePanel();
    }

    void Error(PushConnection *connection, QAbstractSocket::SocketError error)
    {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        const QString what = QString::number(int(error)) + QStringLiteral(" - ") + connection->socket->errorString();
        logLine(QStringLiteral("**** TCPOCKCONTROL ERRO: ") + what + CrLf + CrLf);
        if (!m_profile.second) {
            m_screen.setLabel(Label::Tempo,
                              QStringLiteral("ControlID: Erro ") + what + QStringLiteral(", retentando conexão..."));
            return;
        }
        m_screen.setLabel(Label::InfoExtra, QStringLiteral("Erro aux ") + what);
        m_screen.setLabel(Label::Tempo, QStringLiteral("Erro {") + connection->socket->peerAddress().toString()
                                            + QStringLiteral(" : ") + QString::number(m_port) + QStringLiteral("} ")
                                            + what + QStringLiteral(", retentando conexão.."));
    }

    void DataArrival(PushConnection *connection)
    {
        if (connection->awaitingAnswer)
            return;
        ++connection->handling;
        const auto handled = qScopeGuard([connection] { connection->handled(); });
        RequestReader::Status status = connection->reader.add(connection->socket->readAll());
        while (status == RequestReader::Status::Complete) {
            const QByteArray request = connection->reader.take();
            try {
                handle(connection, request);
            } catch (const std::exception &error) {
                failure(error);
            }
            if (connection->discarded)
                return;
            if (connection->awaitingAnswer) {
                connection->deadline.stop();
                return;
            }
            status = connection->reader.next();
        }
        if (status == RequestReader::Status::Refused) {
            core::logError(m_profile.name,
                           QStringLiteral("requisição de %1 recusada: %2")
                               .arg(connection->socket->peerAddress().toString(), connection->reader.refusal()));
            connection->socket->abort();
            return;
        }
        if (!connection->reader.pending())
            connection->deadline.stop();
        else if (!connection->deadline.isActive())
            connection->deadline.start(m_owner.m_bounds.requestMs);
    }

    // A run-time failure ends the request unanswered, as the terminal's own time limit expects.
    void failure(const std::exception &error)
    {
        const auto *database = dynamic_cast<const core::DatabaseError *>(&error);
        const QString description = QString::fromLocal8Bit(error.what());
        const QString text = QStringLiteral("Erro %1 %2").arg(database ? database->number() : 0).arg(description);
        core::logError(m_profile.name + QStringLiteral(".DataArrival"), description, database ? database->number() : 0);
        if (m_profile.second) {
            m_screen.MostraMensagem(text);
            return;
        }
        m_screen.MostraMensagem(text + QStringLiteral(" em TcpSockControl.DataArrival"));
        trace(text + QStringLiteral(" em TcpSockControl.DataArrival"));
    }

    void handle(const QPointer<PushConnection> &connection, const QByteArray &request)
    {
        const Route route = routeOf(request);
        if (route == Route::KeepAlive) {
            m_screen.setLabel(Label::IP, m_profile.keepAliveLabel + core::Clock::timeText());
            answer(connection, emptyAnswer());
            return;
        }
        const QString text = core::fromWindows1252(request);
        if (route != Route::Image || m_profile.tracesImageAsText)
            trace(maskedPassword(text));
        switch (route) {
        case Route::Image:
            if (!m_profile.tracesImageAsText)
                trace(QStringLiteral("IMAGEM BIOMETRICA"));
            receiveImage(connection, request);
            return;
        case Route::Identification:
            decideLater(connection, text);
            return;
        case Route::Other:
            answer(connection, emptyObjectAnswer());
            return;
        default:
            core::logError(m_profile.name, QStringLiteral("requisição sem POST ignorada"));
            return;
        }
    }

    // Decided once this handler has returned, so that the terminal is heard while it is: what it
    // sends meanwhile, on this connection or a new one, is refused at once. At the end of the
    // turn, the requests that waited behind this one are taken, an identification refused.
    void decideLater(const QPointer<PushConnection> &connection, const QString &text)
    {
        connection->awaitingAnswer = true;
        m_handOff.take(
            [this, connection, text] {
                try {
                    identify(connection, text);
                } catch (const std::exception &error) {
                    failure(error);
                }
                if (!connection)
                    return;
                connection->awaitingAnswer = false;
                if (connection->open())
                    DataArrival(connection);
            },
            [this, connection] { answerEvent(connection, RefusedEvent, AcessoNegado); });
    }

    QString fieldsText(const QString &format, const IdentificationFields &fields) const
    {
        return format.arg(fields.cardCode, handoff::maskDigits(fields.pin), fields.userName);
    }

    void showFields(const QString &status, const QString &trace, const IdentificationFields &fields)
    {
        m_screen.setLabel(Label::InfoExtra, fieldsText(status, fields));
        logLine(fieldsText(trace, fields) + CrLf + CrLf);
    }

    void identify(const QPointer<PushConnection> &connection, const QString &text)
    {
        const IdentificationFields fields = identificationFields(text);
        showFields(m_profile.cardStatus, m_profile.cardTrace, fields);
        const Identification chosen =
            chooseIdentification(fields, m_profile.second, m_owner.m_parts.database.SegundoBancoAtivo());
        using Kind = Identification::Kind;
        if (chosen.kind == Kind::NotFound && chosen.fields.pin.isEmpty() && chosen.fields.cardCode.isEmpty())
            return notFound(connection, chosen.fields);
        m_screen.setLabel(Label::InfoExtra, fieldsText(m_profile.cardStatus, chosen.fields));
        if (chosen.forced)
            showFields(m_profile.forcedStatus, m_profile.forcedTrace, chosen.fields);

        const bool switched = chosen.mainDatabase.has_value();
        const auto backToMain = qScopeGuard([this, switched] {
            if (switched)
                m_owner.m_parts.database.TrocaBancoDeDados(true, m_screen);
        });
        if (switched)
            m_owner.m_parts.database.TrocaBancoDeDados(*chosen.mainDatabase, m_screen);

        switch (chosen.kind) {
        case Kind::Pin:
            return handOver(connection, chosen.code);
        case Kind::Person:
            if (chosen.code.startsWith(QLatin1Char('A')))
                markFace(chosen.code);
            m_screen.setLabel(Label::InfoExtra, m_profile.directStatus + chosen.code);
            return handOver(connection, chosen.code);
        case Kind::Card: {
            const QString person = handoff::findPersonByCard(chosen.code);
            if (person.isEmpty())
                return notFound(connection, chosen.fields);
            if (person.startsWith(QLatin1Char('A')))
                markFace(person);
            return handOver(connection, person);
        }
        case Kind::NotFound:
            return notFound(connection, chosen.fields);
        }
    }

    // In FACE enrolment mode the face program learns of a member identified here.
    void markFace(const QString &codigoPessoa)
    {
        if (!m_profile.writesFaces || core::key::EnrolmentMode.value() != QLatin1String("FACE"))
            return;
        core::GravaIni(QStringLiteral("ID"), codigoPessoa, QStringLiteral("SIM"),
                       m_owner.m_parts.database.PastaBancoDados() + ControlIdDriver::FacesFile);
    }

public:
    // The decision on code; a refusal is answered with the screen message, a release has
    // answered event 7 itself.
    void handOver(const QPointer<PushConnection> &connection, const QString &code)
    {
        if (m_owner.busy()) {
            refuseBusy(connection, code);
            return;
        }
        m_owner.m_respostaEnviada = false;
        if (!m_owner.m_parts.pinBox.handOver(code, &m_owner).released)
            answerScreenMessage(connection);
    }

    void refuseBusy(const QPointer<PushConnection> &connection, const QString &what)
    {
        core::logError(m_profile.name,
                       QStringLiteral("%1 recusado: outra identificação em andamento").arg(handoff::maskDigits(what)));
        answerEvent(connection, RefusedEvent, AcessoNegado);
    }

private:
    void notFound(const QPointer<PushConnection> &connection, const IdentificationFields &fields)
    {
        m_screen.MostraMensagem(QStringLiteral("NÃO LOCALIZADO") + CrLf + m_profile.notFoundCard + fields.cardCode
                                + QStringLiteral("} SENHA {") + handoff::maskDigits(fields.pin) + QLatin1Char('}'));
        answerEvent(connection, RefusedEvent, NaoIdentificado);
    }

    void receiveImage(const QPointer<PushConnection> &connection, const QByteArray &request)
    {
        if (request.size() <= TerminalImage::MinimumRequest) {
            core::logError(m_profile.name,
                           QStringLiteral("imagem biométrica incompleta {len %1} descartada").arg(request.size()));
            return;
        }
        if (m_owner.busy()) {
            refuseBusy(connection, QStringLiteral("imagem biométrica"));
            return;
        }
        const QDir folder(core::programFolder());
        ApagaImagens();
        m_screen.setLabel(Label::InfoExtra,
                          m_profile.imageStatus + QString::number(request.size()) + QStringLiteral("} ") + core::Clock::timeText());
        const QString raw = folder.filePath(TerminalImage::fileName(QStringLiteral(".raw")));
        if (!writeFile(raw, request)) {
            trace(QStringLiteral("SEM ARQUIVO"));
            return;
        }
        if (!m_profile.second) {
            trace(QStringLiteral("IMAGEM SALVA LEN ") + QString::number(request.size()));
            m_screen.MostraMensagem(QStringLiteral("Digital recebida, processando..."));
        } else {
            m_screen.MostraMensagem(QStringLiteral("Digital recebida AUX, analisando..."));
        }
        const QImage picture = TerminalImage::picture(request, windowGrey());
        if (!m_profile.second) {
            m_screen.MostraMensagem(QStringLiteral("Digital recebida, imagem na tela..."));
            trace(QStringLiteral("DIGITAL RECBIDA"));
        }
        if (m_owner.m_parts.showPicture)
            m_owner.m_parts.showPicture(picture);
        if (!m_profile.second)
            m_screen.MostraMensagem(QStringLiteral("Digital recebida, gravando..."));
        engine::FingerImage grey;
        grey.width = picture.width();
        grey.height = picture.height();
        grey.resolution = FingerprintControl::FileResolution;
        for (int y = 0; y < picture.height(); ++y)
            grey.pixels.append(reinterpret_cast<const char *>(picture.constScanLine(y)), picture.width());
        const QString bitmap = folder.filePath(TerminalImage::fileName(QStringLiteral(".bmp")));
        if (!writeFile(bitmap, engine::encodeBitmap(grey)))
            return;
        m_owner.identifyImage(*this, connection, bitmap);
    }

    bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
            return true;
        core::logError(m_profile.name, QStringLiteral("arquivo %1 não gravado: %2").arg(path, file.errorString()));
        return false;
    }

    ControlIdDriver &m_owner;
    core::Screen &m_screen;
    const TerminalProfile &m_profile;
    const core::SettingKey &m_addressKey;
    QTcpServer m_server;
    QPointer<PushConnection> m_connection;
    handoff::DeviceHandOff m_handOff;
    quint16 m_port = 0;
    bool m_failed = false;
    QString m_lastRefused;
};

} // namespace controlid

using controlid::PushConnection;
using controlid::PushListener;

// The terminal image being identified: one at a time, whichever terminal sent it.
struct ControlIdDriver::ImageWait
{
    PushListener *listener = nullptr;
    QPointer<PushConnection> connection;
    QTimer bound;
    QMetaObject::Connection result;
};

ControlIdDriver::ControlIdDriver(Parts parts)
    : Device(QStringLiteral("Control iD"))
    , m_parts(std::move(parts))
    , m_imageWait(std::make_unique<ImageWait>())
{
    setBounds(m_bounds);
    m_imageWait->bound.setSingleShot(true);
    // A result already written whose report is still queued counts.
    connect(&m_imageWait->bound, &QTimer::timeout, this,
            [this] { imageIdentified(m_parts.engine.RetornoIdentificacaoImagem(), {}); });
}

ControlIdDriver::~ControlIdDriver()
{
    stop();
}

ControlIdDriver::Ports ControlIdDriver::configuredPorts()
{
    return {core::portNumber(core::key::ControlIdMainPort.value()).value_or(DefaultPort),
            core::portNumber(core::key::ControlIdSecondPort.value()).value_or(DefaultSecondPort)};
}

// The status window stays up while the terminals are set up; the start yields after showing
// it, after the main terminal's start and after closing it.
void ControlIdDriver::start()
{
    const Ports ports = m_ports.value_or(configuredPorts());
    const QString second = core::key::ControlIdSecondAddress.value();
    controlid::StatusWindow status;
    status.show();
    QCoreApplication::processEvents();
    m_parts.screen.addLogLine(1, QStringLiteral("%1 IP CONTROL ID = %2 porta %3\r\n")
                                     .arg(core::Clock::dateTimeText(), core::key::ControlIdAddress.value())
                                     .arg(ports.main));

    m_main = std::make_unique<PushListener>(*this, controlid::TerminalProfile::main(), core::key::ControlIdAddress);
    bool listening = m_main->listen(ports.main);
    if (!second.isEmpty()) {
        m_second = std::make_unique<PushListener>(*this, controlid::TerminalProfile::secondTerminal(),
                                                  core::key::ControlIdSecondAddress);
        listening = m_second->listen(ports.second) && listening;
    }
    setState(listening ? State::Online : State::Failed);
    if (!listening)
        reportError(QStringLiteral("Control iD: porta de conexão indisponível"));
    m_terminals->start(core::key::ControlIdAddress.written().trimmed(),
                       core::key::ControlIdSecondAddress.written().trimmed(), QString::number(ports.main),
                       QString::number(ports.second));
    QCoreApplication::processEvents();

    if (!second.isEmpty())
        m_parts.screen.addLogLine(2, QStringLiteral("%1 IP CONTROL ID AUX = %2 porta %3\r\n")
                                         .arg(core::Clock::dateTimeText(), second)
                                         .arg(ports.second));
    status.close();
    QCoreApplication::processEvents();
}

void ControlIdDriver::setBounds(const Bounds &bounds)
{
    m_bounds = bounds;
    m_terminals = std::make_unique<controlid::ControlIdTerminals>(
        controlid::ControlIdSession::Parts{m_parts.screen, m_parts.enableDeleteFace, m_parts.showFacePanel},
        m_parts.station, bounds.terminalRequestMs);
}

void ControlIdDriver::stop()
{
    QObject::disconnect(m_imageWait->result);
    m_imageWait->bound.stop();
    m_imageWait->listener = nullptr;
    m_main.reset();
    m_second.reset();
    m_terminals->stop();
    setState(State::Off);
}

void ControlIdDriver::release(const devices::ReleaseRequest &request)
{
    if (request.semRespostaControlID)
        return;
    if (request.manual) {
        EnviaLiberacaoControlID();
        return;
    }
    m_respostaEnviada = true;
    if (m_main)
        m_main->answerRelease(request.text.isEmpty() ? controlid::AcessoLiberado : request.text.toUpper());
    if (m_second && !core::key::ControlIdSecondAddress.value().isEmpty())
        m_second->answerRelease(controlid::AcessoLiberado);
    if (!core::key::ExternalRelease.on())
        EnviaLiberacaoControlID();
}

int ControlIdDriver::socketState(Terminal terminal) const
{
    const std::unique_ptr<PushListener> &listener = terminal == Terminal::Main ? m_main : m_second;
    return listener ? listener->socketState() : 0;
}

quint16 ControlIdDriver::port(Terminal terminal) const
{
    const std::unique_ptr<PushListener> &listener = terminal == Terminal::Main ? m_main : m_second;
    return listener ? listener->port() : 0;
}

std::optional<devices::Device::SocketMark> ControlIdDriver::markSocket()
{
    const int state = winsockState();
    if (state == SocketMark::Error || state == SocketMark::Closing || state == SocketMark::Closed)
        listenAgain();
    return SocketMark{state, true};
}

void ControlIdDriver::listenAgain()
{
    if (!m_main)
        return;
    m_main->close();
    QCoreApplication::processEvents();
    m_main->relisten();
}

bool ControlIdDriver::busy() const
{
    return m_parts.pinBox.deciding() || m_imageWait->listener;
}

void ControlIdDriver::identifyImage(PushListener &listener, QPointer<PushConnection> connection,
                                        const QString &bitmap)
{
    const bool main = !listener.profile().second;
    m_respostaEnviada = false;
    m_parts.engine.ImagemControlIDPendente = true;
    m_parts.engine.setRetornoIdentificacaoImagem({});
    if (main)
        m_parts.screen.MostraMensagem(QStringLiteral("Digital recebida, reconhecendo pelo grfinger..."));
    m_imageWait->listener = &listener;
    m_imageWait->connection = std::move(connection);
    // Queued: the image event ends before the outcome's decision runs. The result is read when
    // the report arrives: a sensor's identification puts the terminals' result back after it.
    m_imageWait->result = connect(
        &m_parts.engine, &EngineState::identified, this,
        [this](const QString &, const QString &result) {
            imageIdentified(m_parts.engine.RetornoIdentificacaoImagem(), result);
        },
        Qt::QueuedConnection);
    m_imageWait->bound.start(main ? m_bounds.mainImageMs : m_bounds.secondImageMs);
    const int loaded = m_parts.control.CarregaImagemArquivo(bitmap, FingerprintControl::FileResolution);
    if (main)
        listener.ApagaImagens();
    if (loaded < 0) {
        core::logError(listener.profile().name, QStringLiteral("imagem biométrica não carregada (%1)").arg(loaded));
        imageIdentified({}, {});
    }
}

// The wait ends with the engine's result, or with nothing when the bound ran out.
void ControlIdDriver::imageIdentified(const QString &retorno, const QString &result)
{
    const bool otherUnit = result == FingerprintIdentification::Achei;
    // A result that leaves the terminals' one empty came from the PC's own sensor.
    if (!m_imageWait->listener || (retorno.isEmpty() && !otherUnit && !result.isEmpty()))
        return;
    QObject::disconnect(m_imageWait->result);
    m_imageWait->bound.stop();
    PushListener &listener = *std::exchange(m_imageWait->listener, nullptr);
    const QPointer<PushConnection> connection = std::exchange(m_imageWait->connection, {});
    const bool main = !listener.profile().second;
    m_parts.engine.ImagemControlIDPendente = false;
    m_parts.engine.setRetornoIdentificacaoImagem(retorno);
    m_parts.screen.setLabel(core::Screen::Label::InfoExtra,
                            listener.profile().resultStatus + retorno + QLatin1Char(' ')
                                + core::Clock::timeText());
    if (main)
        listener.ApagaImagens();
    if (!retorno.isEmpty() && controlid::PersonKinds.contains(retorno.at(0))) {
        listener.handOver(connection, retorno);
    } else if (otherUnit && retorno.isEmpty()) {
        // Another unit's member was handled by the identification itself.
        if (!m_respostaEnviada)
            listener.answerScreenMessage(connection);
    } else {
        m_parts.screen.MostraMensagem(QStringLiteral("Digital não encontrada, tente novamente!"));
        listener.answerScreenMessage(connection);
    }
    if (!main)
        listener.ApagaImagens();
}

void ControlIdDriver::EnviaLiberacaoControlID()
{
    m_terminals->EnviaLiberacaoControlID();
}

} // namespace biometrics
