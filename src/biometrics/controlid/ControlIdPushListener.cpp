/*
 * Serves the push connections a terminal opens to this station. The server accepts only peers that
 * match the configured address, keeps one current PushConnection, and marks the previous one as
 * replaced instead of closing it. Each connection's RequestReader cuts its bytes into requests.
 * Keep-alives and other posts are answered at once; images are saved as raw and bitmap files and
 * handed to the owner; identifications are deferred through m_handOff so the decision runs after
 * the read handler returns. While a connection awaits its answer its reading pauses, and answer()
 * starts it again. PushConnection counts the handlers running on it, so discard() defers deletion
 * until the last of them ends.
 */
#include "biometrics/controlid/ControlIdPushListener.h"

#include "biometrics/DeviceAddress.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/controlid/ControlIdImage.h"
#include "biometrics/engine/BitmapFile.h"
#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "core/StationDevices.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/DigitMask.h"
#include "handoff/PinBox.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPalette>
#include <QScopeGuard>

namespace biometrics::controlid {

namespace {

using Label = core::Screen::Label;

using core::CrLf;
// Thirty asterisks, used as the top and bottom frame of each trace block.
const QString Stars = QString(30, QLatin1Char('*'));
const QString ConnectionLost = QStringLiteral("Perda de conexão com o equipamento, tentando conectar novamente...");

// Why an identification or an image is refused, for the error log.
QString busy(const QString &what)
{
    // Digits are masked, so a PIN or person code never reaches the error log in full.
    return QStringLiteral("%1 recusado: outra identificação em andamento").arg(handoff::maskDigits(what));
}

QString replaced(const QString &what)
{
    return what + QStringLiteral(" recusada: conexão substituída por outra do terminal");
}

// The configured terminal's address, without a ":port" after it.
QString configuredAddress(const core::SettingKey &key)
{
    // A value with exactly one colon loses its ":port" part; an IPv6 address has several colons
    // and stays whole.
    QString address = key.written().trimmed();
    if (address.count(QLatin1Char(':')) == 1)
        address = address.section(QLatin1Char(':'), 0, 0);
    return address;
}

int windowGrey()
{
    // The grey level of the window colour is the background for pixels the image request does not
    // reach.
    return qGray(QPalette().color(QPalette::Window).rgb());
}

} // namespace

PushConnection::PushConnection(QTcpSocket *accepted, QObject *parent) : QObject(parent), socket(accepted)
{
    // The socket becomes a child of the connection, so deleting the connection deletes the socket
    // too.
    socket->setParent(this);
    deadline.setSingleShot(true);
}

void PushConnection::discard()
{
    // While a handler is still running on this connection, deletion waits for handled() to bring
    // the count to zero, so that handler never touches a deleted object.
    socket->abort();
    if (handling > 0)
        discarded = true;
    else
        deleteLater();
}

void PushConnection::handled()
{
    if (--handling == 0 && discarded)
        deleteLater();
}

PushListener::PushListener(Parts parts, const TerminalProfile &profile, const core::SettingKey &addressKey)
    : m_parts(std::move(parts))
    , m_profile(profile)
    , m_addressKey(addressKey)
    , m_handOff(m_parts.pinBox, profile.name)
{
    // Connecting with this object as context ties the slot's lifetime to the listener's.
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { ConnectionRequest(); });
}

PushListener::~PushListener()
{
    close();
}

// A port that stays refused is logged once, and once more when it listens again.
bool PushListener::listen(quint16 port)
{
    m_port = port;
    // failedBefore takes the previous state. The same refusal reason is logged only once, and a
    // success after a failure logs that the port is listening again.
    const bool failedBefore = std::exchange(m_failed, !m_server.listen(QHostAddress::Any, port));
    if (m_failed) {
        const QString why = QStringLiteral("porta %1 indisponível: %2").arg(port).arg(m_server.errorString());
        if (std::exchange(m_refusal, why) != why)
            core::logError(m_profile.name, why);
        return false;
    }
    // The port actually bound is recorded, which differs from the request when port 0 lets the
    // system choose.
    m_port = m_server.serverPort();
    if (failedBefore)
        core::logError(m_profile.name, QStringLiteral("porta %1 de novo em escuta").arg(m_port));
    m_refusal.clear();
    return true;
}

void PushListener::close()
{
    if (m_connection)
        m_connection->discard();
    m_server.close();
}

int PushListener::socketState() const
{
    // Returns 9 when listening failed, 0 when the server is closed, 2 when it is listening with no
    // connection or with a socket in any other state, 7 when connected and 8 while closing.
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

quint16 PushListener::port() const
{
    // When the server is not listening, the port last asked for is returned.
    return m_server.isListening() ? m_server.serverPort() : m_port;
}

bool PushListener::answer(const QPointer<PushConnection> &connection, const QByteArray &bytes, const QString &what)
{
    // The pointer is null once the connection is deleted. Either way the answer is dropped, and
    // the loss is logged, shown and traced.
    if (!connection || !connection->open()) {
        core::logError(m_profile.name,
                       QStringLiteral("resposta {%1} não enviada: a conexão da requisição foi encerrada").arg(what));
        m_parts.screen.MostraMensagem(ConnectionLost);
        trace(QStringLiteral("Erro ") + ConnectionLost + QStringLiteral(" em ") + m_profile.name
              + QStringLiteral(".DataArrival"));
        return false;
    }
    connection->socket->write(bytes);
    connection->socket->flush();
    // Clearing awaitingAnswer and queuing DataArrival lets requests buffered behind this one be
    // read after the current call returns, without re-entering it.
    if (std::exchange(connection->awaitingAnswer, false))
        QMetaObject::invokeMethod(
            connection, [this, connection] { DataArrival(connection); }, Qt::QueuedConnection);
    return true;
}

QPointer<PushConnection> PushListener::answerRelease(const QString &text)
{
    // Answers the connection held in m_outcomeFor with the release event, and returns it only if
    // the answer was sent.
    if (m_outcomeFor && answerEvent(*m_outcomeFor, ReleasedEvent, text))
        return *m_outcomeFor;
    return nullptr;
}

bool PushListener::answerEvent(const QPointer<PushConnection> &connection, int event, const QString &text)
{
    return answer(connection, eventAnswer(event, text), QStringLiteral("evento %1 %2").arg(event).arg(text));
}

void PushListener::answerScreenMessage(const QPointer<PushConnection> &connection)
{
    // The text currently on the screen goes to the terminal's display as a message event.
    answerEvent(connection, MessageEvent, displayText(m_parts.screen.mensagem()));
}

void PushListener::trace(const QString &text)
{
    // Nothing is built while the log boxes are hidden.
    if (!m_parts.screen.logBoxesVisible())
        return;
    m_parts.screen.addLogLine(m_profile.logBox, Stars + CrLf + m_profile.traceHead + core::Clock::timeText() + CrLf
                                                    + text + CrLf + Stars + CrLf);
}

void PushListener::logLine(const QString &text)
{
    if (m_parts.screen.logBoxesVisible())
        m_parts.screen.addLogLine(m_profile.logBox, core::Clock::dateTimeText() + text);
}

void PushListener::ApagaImagens()
{
    // The bio_ image files are deleted from the program folder.
    ApagaImagensBiometricas(core::programFolder());
}

void PushListener::ConnectionRequest()
{
    // Every pending socket is drained in one pass; refused peers are aborted and deleted right
    // away.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (!allowed(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The previous connection is marked replaced rather than closed, so it gets a bounded time
        // to finish.
        if (m_connection)
            replace(m_connection);
        m_parts.screen.setLabel(m_profile.connectedLabel,
                                QStringLiteral("ControlID conectado ") + core::Clock::timeText());
        logLine(m_profile.connectionLog + CrLf);
        accept(socket);
    }
}

bool PushListener::allowed(const QHostAddress &peer)
{
    // A refused peer is logged only when it differs from the last one refused, so a peer that
    // keeps retrying is logged once.
    if (isFromDevice(peer, m_addressKey.written()))
        return true;
    const QString configured = configuredAddress(m_addressKey);
    if (peer.toString() != m_lastRefused) {
        m_lastRefused = peer.toString();
        core::logError(
            m_profile.name,
            QStringLiteral("conexão de %1 recusada: o terminal configurado é %2").arg(m_lastRefused, configured));
    }
    return false;
}

void PushListener::accept(QTcpSocket *socket)
{
    auto *connection = new PushConnection(socket, this);
    m_connection = connection;
    // Each slot uses the connection as its context, so Qt disconnects them all when the connection
    // is deleted.
    QObject::connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { DataArrival(connection); });
    // A disconnect discards the connection, and discard waits for any handler still running on it.
    QObject::connect(socket, &QTcpSocket::disconnected, connection, [connection] { connection->discard(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, connection,
                     [this, connection](QAbstractSocket::SocketError error) { Error(connection, error); });
    QObject::connect(&connection->deadline, &QTimer::timeout, connection,
                     [this, connection] { boundPassed(connection); });
    const QString peer = socket->peerAddress().toString();
    logLine(m_profile.acceptedLog + peer + QStringLiteral(" - ") + QString::number(socket->localPort()) + CrLf + CrLf);
    m_parts.screen.setLabel(Label::Tempo, QStringLiteral("Conectado {") + peer + QStringLiteral(" : ")
                                              + QString::number(socket->localPort()) + QStringLiteral("}."));
    // The message never takes what is being typed into the PIN box: it shows while the box is empty.
    if (m_profile.connectedMessage && m_parts.screen.pin().isEmpty())
        m_parts.screen.MostraMensagem(QStringLiteral("Equipamento conectado."));
    if (m_parts.showFacePanel)
        m_parts.showFacePanel();
}

void PushListener::replace(PushConnection *connection)
{
    // A replaced connection gets requestBoundMs to finish. The timer is not started while it
    // awaits an answer, or when it is already running.
    connection->replaced = true;
    if (!connection->awaitingAnswer && !connection->deadline.isActive())
        connection->deadline.start(m_parts.owner.requestBoundMs());
}

void PushListener::boundPassed(PushConnection *connection)
{
    // A connection awaiting its answer is left alone, because the end of the decision resumes it.
    if (connection->awaitingAnswer)
        return;
    // With nothing half-read the socket closes gracefully; a partial request is logged and
    // aborted.
    if (!connection->reader.pending()) {
        connection->socket->disconnectFromHost();
        return;
    }
    core::logError(m_profile.name, QStringLiteral("requisição incompleta em %1 ms descartada de %2")
                                       .arg(m_parts.owner.requestBoundMs())
                                       .arg(connection->socket->peerAddress().toString()));
    connection->socket->abort();
}

void PushListener::Error(PushConnection *connection, QAbstractSocket::SocketError error)
{
    // A remote close is left to the disconnected signal, which discards the connection.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const QString what = QString::number(int(error)) + QStringLiteral(" - ") + connection->socket->errorString();
    logLine(QStringLiteral("**** TCPOCKCONTROL ERRO: ") + what + CrLf + CrLf);
    // The main and second profiles report the error on different labels.
    if (!m_profile.second) {
        m_parts.screen.setLabel(Label::Tempo,
                                QStringLiteral("ControlID: Erro ") + what + QStringLiteral(", retentando conexão..."));
        return;
    }
    m_parts.screen.setLabel(Label::InfoExtra, QStringLiteral("Erro aux ") + what);
    m_parts.screen.setLabel(Label::Tempo, QStringLiteral("Erro {") + connection->socket->peerAddress().toString()
                                              + QStringLiteral(" : ") + QString::number(m_port) + QStringLiteral("} ")
                                              + what + QStringLiteral(", retentando conexão.."));
}

void PushListener::DataArrival(PushConnection *connection)
{
    // While an answer is pending the bytes stay in the socket, until answer() queues the next
    // call.
    if (connection->awaitingAnswer)
        return;
    // The count and its guard keep the connection alive if discard() is called during handle().
    ++connection->handling;
    const auto handled = qScopeGuard([connection] { connection->handled(); });
    RequestReader::Status status = connection->reader.add(connection->socket->readAll());
    while (status == RequestReader::Status::Complete) {
        const QByteArray request = connection->reader.take();
        try {
            // An exception is logged by failure and leaves that request unanswered; the loop goes
            // on to the next one.
            handle(connection, request);
        } catch (const std::exception &error) {
            failure(error);
        }
        // Once discarded, the guard's handled() call deletes the connection.
        if (connection->discarded)
            return;
        // The deadline stops while the decision is pending, and any requests already buffered wait
        // behind it.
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
    // The deadline stops only when nothing is half-read and the connection is not replaced.
    // Otherwise it starts if idle, so a partial request, or a replaced connection, is cut after
    // requestBoundMs.
    if (!connection->reader.pending() && !connection->replaced)
        connection->deadline.stop();
    else if (!connection->deadline.isActive())
        connection->deadline.start(m_parts.owner.requestBoundMs());
}

// A run-time failure ends the request unanswered, as the terminal's own time limit expects.
void PushListener::failure(const std::exception &error)
{
    // A database error gives its own number; any other exception logs 0.
    const auto *database = dynamic_cast<const core::DatabaseError *>(&error);
    const QString description = QString::fromLocal8Bit(error.what());
    const QString text = QStringLiteral("Erro %1 %2").arg(database ? database->number() : 0).arg(description);
    core::logError(m_profile.name + QStringLiteral(".DataArrival"), description, database ? database->number() : 0);
    // The second profile only shows the message; the main one also adds the handler name and a
    // trace.
    if (m_profile.second) {
        m_parts.screen.MostraMensagem(text);
        return;
    }
    m_parts.screen.MostraMensagem(text + QStringLiteral(" em TcpSockControl.DataArrival"));
    trace(text + QStringLiteral(" em TcpSockControl.DataArrival"));
}

void PushListener::handle(const QPointer<PushConnection> &connection, const QByteArray &request)
{
    const Route route = routeOf(request);
    // A keep-alive is answered before the request is decoded or traced.
    if (route == Route::KeepAlive) {
        m_parts.screen.setLabel(Label::IP, m_profile.keepAliveLabel + core::Clock::timeText());
        answer(connection, emptyAnswer(), QStringLiteral("keep-alive"));
        return;
    }
    const QString text = core::fromWindows1252(request);
    // Passwords are masked in the trace. An image is traced as text only when the profile asks for
    // it.
    if (route != Route::Image || m_profile.tracesImageAsText)
        trace(maskedPassword(text));
    switch (route) {
    case Route::Image:
        if (!m_profile.tracesImageAsText)
            trace(QStringLiteral("IMAGEM BIOMETRICA"));
        // A replaced connection refuses images and identifications with a refusal event; its other
        // posts are still answered.
        if (connection->replaced)
            return refuse(connection, replaced(QStringLiteral("imagem biométrica")));
        receiveImage(connection, request);
        return;
    case Route::Identification:
        if (connection->replaced)
            return refuse(connection, replaced(QStringLiteral("identificação")));
        decideLater(connection, text);
        return;
    case Route::Other:
        answer(connection, emptyObjectAnswer(), QStringLiteral("{}"));
        return;
    // A request with no post is logged and gets no answer.
    default:
        core::logError(m_profile.name, QStringLiteral("requisição sem POST ignorada"));
        return;
    }
}

// Decided once this handler has returned, so that the terminal is heard while it is: what it
// sends meanwhile, on this connection or a new one, is refused at once. At the end of the
// turn, the requests that waited behind this one are taken, an identification refused.
void PushListener::decideLater(const QPointer<PushConnection> &connection, const QString &text)
{
    // The flag is set before the hand-off so that DataArrival holds back the requests behind this
    // one. The second callback answers with a refusal event.
    connection->awaitingAnswer = true;
    m_handOff.take(
        [this, connection, text] {
            try {
                identify(connection, text);
            } catch (const std::exception &error) {
                failure(error);
            }
            // If identify led to the connection's deletion, there is nothing left to resume.
            if (!connection)
                return;
            connection->awaitingAnswer = false;
            if (connection->open())
                DataArrival(connection);
        },
        [this, connection] { answerEvent(connection, RefusedEvent, AcessoNegado); });
}

QString PushListener::fieldsText(const QString &format, const IdentificationFields &fields) const
{
    // The format takes %1 as the card code, %2 as the masked PIN and %3 as the user name.
    return format.arg(fields.cardCode, handoff::maskDigits(fields.pin), fields.userName);
}

void PushListener::showFields(const QString &status, const QString &trace, const IdentificationFields &fields)
{
    m_parts.screen.setLabel(Label::InfoExtra, fieldsText(status, fields));
    logLine(fieldsText(trace, fields) + CrLf + CrLf);
}

void PushListener::identify(const QPointer<PushConnection> &connection, const QString &text)
{
    const IdentificationFields fields = identificationFields(text);
    showFields(m_profile.cardStatus, m_profile.cardTrace, fields);
    const Identification chosen = chooseIdentification(fields, m_profile.second, m_parts.database.SegundoBancoAtivo());
    using Kind = Identification::Kind;
    // Only a request with neither a PIN nor a card is rejected here. A NotFound that carries a
    // code still shows its fields and reaches notFound through the switch below.
    if (chosen.kind == Kind::NotFound && chosen.fields.pin.isEmpty() && chosen.fields.cardCode.isEmpty())
        return notFound(connection, chosen.fields);
    m_parts.screen.setLabel(Label::InfoExtra, fieldsText(m_profile.cardStatus, chosen.fields));
    if (chosen.forced)
        showFields(m_profile.forcedStatus, m_profile.forcedTrace, chosen.fields);

    // The guard switches back to the main database on every return and on exceptions, but only
    // when an 'X' prefix chose a database.
    const bool switched = chosen.mainDatabase.has_value();
    const auto backToMain = qScopeGuard([this, switched] {
        if (switched)
            m_parts.database.TrocaBancoDeDados(true, m_parts.screen);
    });
    if (switched)
        m_parts.database.TrocaBancoDeDados(*chosen.mainDatabase, m_parts.screen);

    switch (chosen.kind) {
    case Kind::Pin:
        return handOver(connection, chosen.code);
    case Kind::Person:
        // Person codes starting with 'A' are marked for the face program.
        if (chosen.code.startsWith(QLatin1Char('A')))
            markFace(chosen.code);
        m_parts.screen.setLabel(Label::InfoExtra, m_profile.directStatus + chosen.code);
        return handOver(connection, chosen.code);
    case Kind::Card: {
        // An empty result from the card lookup means no person holds that card.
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
void PushListener::markFace(const QString &codigoPessoa)
{
    // The mode must read exactly "FACE", compared with its case intact, and the profile must write
    // faces.
    if (!m_profile.writesFaces || core::key::EnrolmentMode.value() != QLatin1String("FACE"))
        return;
    core::GravaIni(QStringLiteral("ID"), codigoPessoa, QStringLiteral("SIM"),
                   m_parts.database.PastaBancoDados() + FacesFile);
}

void PushListener::handOver(const QPointer<PushConnection> &connection, const QString &code)
{
    // While the owner is deciding another identification, this one is refused and logged.
    if (m_parts.owner.busy()) {
        refuse(connection, busy(code));
        return;
    }
    m_parts.owner.decisionStarts();
    // awaiting is held for the rest of this call while the PIN box takes the code. Without a
    // release, the terminal is sent the screen's message instead.
    const auto awaiting = awaitOutcome(connection);
    if (!m_parts.pinBox.handOver(code, m_parts.source).released)
        answerScreenMessage(connection);
}

void PushListener::refuse(const QPointer<PushConnection> &connection, const QString &why)
{
    core::logError(m_profile.name, why);
    answerEvent(connection, RefusedEvent, AcessoNegado);
}

void PushListener::notFound(const QPointer<PushConnection> &connection, const IdentificationFields &fields)
{
    // The PIN is masked in the on-screen message.
    m_parts.screen.MostraMensagem(QStringLiteral("NÃO LOCALIZADO") + CrLf + m_profile.notFoundCard + fields.cardCode
                                  + QStringLiteral("} SENHA {") + handoff::maskDigits(fields.pin) + QLatin1Char('}'));
    answerEvent(connection, RefusedEvent, NaoIdentificado);
}

void PushListener::receiveImage(const QPointer<PushConnection> &connection, const QByteArray &request)
{
    // A request of MinimumRequest bytes or fewer is logged and dropped without any answer.
    if (request.size() <= TerminalImage::MinimumRequest) {
        core::logError(m_profile.name,
                       QStringLiteral("imagem biométrica incompleta {len %1} descartada").arg(request.size()));
        return;
    }
    if (m_parts.owner.busy()) {
        refuse(connection, busy(QStringLiteral("imagem biométrica")));
        return;
    }
    const QDir folder(core::programFolder());
    // Earlier bio_ files are deleted before the new ones are written, so only the latest image
    // stays on disk.
    ApagaImagens();
    m_parts.screen.setLabel(Label::InfoExtra, m_profile.imageStatus + QString::number(request.size())
                                                  + QStringLiteral("} ") + core::Clock::timeText());
    const QString raw = folder.filePath(TerminalImage::fileName(QStringLiteral(".raw")));
    // The whole request, header included, is written as the raw file. A failed write is traced and
    // ends the handling without an answer.
    if (!writeFile(raw, request)) {
        trace(QStringLiteral("SEM ARQUIVO"));
        return;
    }
    if (!m_profile.second) {
        trace(QStringLiteral("IMAGEM SALVA LEN ") + QString::number(request.size()));
        m_parts.screen.MostraMensagem(QStringLiteral("Digital recebida, processando..."));
    } else {
        m_parts.screen.MostraMensagem(QStringLiteral("Digital recebida AUX, analisando..."));
    }
    // The picture's background matches the window colour.
    const QImage picture = TerminalImage::picture(request, windowGrey());
    if (!m_profile.second) {
        m_parts.screen.MostraMensagem(QStringLiteral("Digital recebida, imagem na tela..."));
        trace(QStringLiteral("DIGITAL RECBIDA"));
    }
    if (m_parts.showPicture)
        m_parts.showPicture(picture);
    if (!m_profile.second)
        m_parts.screen.MostraMensagem(QStringLiteral("Digital recebida, gravando..."));
    engine::FingerImage grey;
    grey.width = picture.width();
    grey.height = picture.height();
    grey.resolution = FingerprintControl::FileResolution;
    // Copying width bytes from each scan line packs the rows without any padding QImage keeps at
    // the end of a line.
    for (int y = 0; y < picture.height(); ++y)
        grey.pixels.append(reinterpret_cast<const char *>(picture.constScanLine(y)), picture.width());
    const QString bitmap = folder.filePath(TerminalImage::fileName(QStringLiteral(".bmp")));
    // writeFile has already logged a failure, so the image is not identified.
    if (!writeFile(bitmap, engine::encodeBitmap(grey)))
        return;
    // The owner identifies the bitmap and is handed the connection to answer.
    m_parts.owner.identifyImage(*this, connection, bitmap);
}

bool PushListener::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Success requires every byte to be written; otherwise the path and the file's error are
    // logged.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    core::logError(m_profile.name, QStringLiteral("arquivo %1 não gravado: %2").arg(path, file.errorString()));
    return false;
}

} // namespace biometrics::controlid
