/*
 * Listens on a local TCP port for the Intelbras controller's access-event posts and answers each
 * one online, on the same connection. An accepted connection becomes a PostArrival in m_arrivals,
 * which gathers bytes until cutPost finds a whole post or a refusal, or until its bound timer
 * fires; forget then removes it and lets the server accept again. A whole access post goes to
 * m_handOff, whose decision runs with m_answering pointing at that connection, so
 * RespondeIntelbrasOnline and release write there. m_aguardando marks when release can answer
 * online; otherwise release opens the door through IntelbrasCommands. Nothing listens until start
 * has cleared m_stopped and TimerIntelbras has ticked.
 */
#include "biometrics/intelbras/IntelbrasDriver.h"

#include "biometrics/DeviceAddress.h"
#include "biometrics/ReturnFile.h"
#include "biometrics/intelbras/IntelbrasFrames.h"
#include "biometrics/intelbras/IntelbrasKeys.h"
#include "biometrics/intelbras/IntelbrasPerson.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseTarget.h"

#include <QLabel>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QWidget>
#include <exception>

namespace biometrics::intelbras {

namespace {

// The tag under which post errors are logged; the hand-off is given it too.
const QString DataArrival = QStringLiteral("WinsockIntelBras_DataArrival");
const QString ConnectionRequest = QStringLiteral("WinsockIntelBras_ConnectionRequest");
// The refusal text used when the database lookup fails and when a post comes while a decision runs
// or waits.
const QString AcessoNegado = QStringLiteral("ACESSO NEGADO");

} // namespace

// A connection from the controller while its post comes: its bytes so far and how long it may
// still take.
class PostArrival : public QObject
{
public:
    // Single-shot, so each connection's bound fires at most once; the QPointer reads as null once
    // the socket is deleted.
    PostArrival(QTcpSocket *connection, QObject *parent) : QObject(parent), socket(connection) { bound.setSingleShot(true); }

    QPointer<QTcpSocket> socket;
    QByteArray bytes;
    QTimer bound;
};

// The commands share the screen and take the command bounds; the hand-off gets the pin box and the
// DataArrival tag.
IntelbrasDriver::IntelbrasDriver(Parts parts, Bounds bounds)
    : Device(QStringLiteral("Catraca Intelbras"))
    , m_pinBox(parts.pinBox)
    , m_screen(parts.screen)
    , m_panel(parts.panel.frame)
    , m_panelStatus(parts.panel.status)
    , m_showFaceToolbar(std::move(parts.panel.showFaceToolbar))
    , m_bounds(bounds)
    , m_commands(parts.screen, bounds.commands)
    , m_handOff(parts.pinBox, DataArrival)
{
    // TimerIntelbras ticks once after start, and each failed listen rearms the retry timer for
    // exactly one more try.
    for (QTimer *timer : {&m_timerIntelbras, &m_retryTimer})
        timer->setSingleShot(true);
    m_timerIntelbras.setObjectName(QStringLiteral("TimerIntelbras"));
    connect(&m_timerIntelbras, &QTimer::timeout, this, &IntelbrasDriver::TimerIntelbras_Timer);
    // listen returns at once when stopped or already listening, so a retry tick that comes late
    // does nothing.
    connect(&m_retryTimer, &QTimer::timeout, this, &IntelbrasDriver::listen);
    connect(&m_server, &QTcpServer::newConnection, this, &IntelbrasDriver::WinsockIntelBras_ConnectionRequest);
}

// The sockets' last signals must not reach a half-destroyed controller.
IntelbrasDriver::~IntelbrasDriver()
{
    // With m_stopped set, forget neither resumes accepting nor queues another connection request
    // during teardown.
    m_stopped = true;
    m_server.disconnect(this);
    // Accepted sockets are children of the server, so this also reaches connections that are being
    // answered and are no longer in m_arrivals.
    for (QTcpSocket *connection : m_server.findChildren<QTcpSocket *>()) {
        connection->disconnect(this);
        connection->abort();
    }
}

void IntelbrasDriver::start()
{
    // The settings are read again on each start, so a restart picks up a changed address, port or
    // login.
    m_address = biometrics::key::IntelbrasAddress.value();
    m_port = biometrics::key::IntelbrasLocalPort.value();
    m_user = biometrics::key::IntelbrasUser.value();
    m_password = biometrics::key::IntelbrasPassword.value();
    setPlace(m_address + QStringLiteral(", porta local ") + m_port.trimmed(),
             {&biometrics::key::IntelbrasAddress, &biometrics::key::IntelbrasLocalPort});
    m_commands.configure({m_address, m_user, m_password});
    m_stopped = false;
    setState(State::Connecting);
    // Listening waits for this tick, startMs (1000 by default) later; a stop before then cancels
    // it.
    m_timerIntelbras.start(m_bounds.startMs);
    if (m_showFaceToolbar)
        m_showFaceToolbar();
}

void IntelbrasDriver::stop()
{
    m_stopped = true;
    m_timerIntelbras.stop();
    m_retryTimer.stop();
    // endArrival removes the first entry through forget, so the list shrinks on each pass; because
    // m_stopped is already set, accepting is not resumed.
    while (!m_arrivals.isEmpty())
        endArrival(m_arrivals.constFirst());
    m_server.close();
    setState(State::Off);
}

// Once: the first tick shows the panel and listens.
void IntelbrasDriver::TimerIntelbras_Timer()
{
    if (m_panel) {
        if (m_panelStatus)
            m_panelStatus->setText(
                QStringLiteral("Aguardando primeira interação com a catraca ip %1 porta %2 credenciais %3:%4")
                    .arg(m_address, m_port, m_user, core::maskAllButLast(m_password, 0)));
        m_panel->show();
    }
    listen();
}

void IntelbrasDriver::listen()
{
    if (m_stopped || m_server.isListening())
        return;
    QString complaint;
    // A port from listenOn wins; otherwise portIn parses the setting's text and fills complaint
    // when it is not valid. An optional holding 0 still counts as set, so listenOn(0) lets the
    // system choose a free port.
    const std::optional<quint16> port =
        m_listenPort ? m_listenPort : biometrics::key::IntelbrasLocalPort.portIn(m_port, &complaint);
    if (!port) {
        listenFailed(QStringLiteral("porta local inválida: ") + complaint);
        return;
    }
    // Listens on every interface; fromController filters peers only after they connect.
    if (!m_server.listen(QHostAddress::Any, *port)) {
        listenFailed(QStringLiteral("porta local %1: %2").arg(*port).arg(m_server.errorString()));
        return;
    }
    // Clearing the flag moves winsockState from 9 to 2.
    m_listenFailed = false;
    setState(State::Online);
}

// Tried again after a pause, for as long as the station runs.
void IntelbrasDriver::listenFailed(const QString &reason)
{
    m_listenFailed = true;
    setState(State::Failed);
    reportError(reason);
    setTempo(core::Clock::timeText() + QStringLiteral(" erro intelbras: ") + reason);
    // Each failure rearms the single-shot timer, so tries repeat every retryMs (5000 by default)
    // until one succeeds or stop halts the timer.
    m_retryTimer.start(m_bounds.retryMs);
}

// Every connection from the controller is read at once, up to the bound; more wait their turn.
void IntelbrasDriver::WinsockIntelBras_ConnectionRequest()
{
    // Takes only as many as the bound allows: with a bound of 16 and 15 arrivals, one is taken and
    // then accepting pauses.
    while (m_arrivals.size() < m_bounds.connections && m_server.hasPendingConnections()) {
        QTcpSocket *incoming = m_server.nextPendingConnection();
        // Refused sockets are never counted against the bound.
        if (!fromController(*incoming)) {
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        auto *arrival = new PostArrival(incoming, this);
        m_arrivals.append(arrival);
        // The lambdas capture the raw arrival; forget stops its bound and cuts the socket's
        // signals from this driver before deleting it, so none of them reaches a deleted entry.
        connect(&arrival->bound, &QTimer::timeout, this, [this, arrival] { postTimedOut(arrival); });
        connect(incoming, &QTcpSocket::readyRead, this, [this, arrival] { WinsockIntelBras_DataArrival(arrival); });
        connect(incoming, &QTcpSocket::errorOccurred, this, [this, arrival] { WinsockIntelBras_Error(arrival); });
        connect(incoming, &QTcpSocket::disconnected, this, [this, arrival] { endArrival(arrival); });
        setTempo(core::Clock::timeText() + QStringLiteral(" catraca intelbras solicitou conexão."));
        hidePanel();
        arrival->bound.start(m_bounds.postMs);
        // What came while the connection waited to be taken raises no signal of its own.
        if (incoming->bytesAvailable() > 0)
            WinsockIntelBras_DataArrival(arrival);
    }
    // Paused while full; forget resumes accepting when a slot frees.
    if (m_arrivals.size() >= m_bounds.connections)
        m_server.pauseAccepting();
}

bool IntelbrasDriver::fromController(const QTcpSocket &socket)
{
    const QHostAddress peer = socket.peerAddress();
    if (isFromDevice(peer, m_address))
        return true;
    // A peer reached over IPv6 with a mapped IPv4 address is shown in dotted form, so the same
    // host is logged under a single key.
    bool v4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&v4);
    const QString shown = v4 ? QHostAddress(ipv4).toString() : peer.toString();
    // Each foreign address is logged only once while this driver exists, since the set is not
    // cleared.
    if (!m_foreignPeersLogged.contains(shown)) {
        m_foreignPeersLogged.insert(shown);
        core::logError(ConnectionRequest,
                       QStringLiteral("conexão recusada de %1: não é a catraca %2").arg(shown, m_address));
    }
    return false;
}

// A connection brings one post; bytes after it are not read. The post is answered on its own
// connection: the controller's next post is heard, and refused, while this one waits for its
// decision or is decided.
void IntelbrasDriver::WinsockIntelBras_DataArrival(PostArrival *arrival)
{
    // Bytes accumulate across readyRead signals, and cutPost re-examines the whole buffer each
    // time.
    arrival->bytes += arrival->socket->readAll();
    const PostCut cut = cutPost(arrival->bytes);
    if (cut.kind == PostCut::Kind::Incomplete)
        return;
    if (cut.kind == PostCut::Kind::Refused) {
        // The controller learns that its event was not read.
        core::logError(DataArrival, QStringLiteral("post recusado: ") + cut.reason);
        arrival->socket->write(refusalAnswer(cut.status));
        arrival->socket->flush();
        endArrival(arrival);
        return;
    }
    const QString text = postText(cut.post);
    // The socket pointer is kept because forget releases the arrival; from here on the connection
    // is not read, and its slot in the bound is free.
    const QPointer<QTcpSocket> post = arrival->socket;
    forget(arrival);
    // A failure while handling the post is logged and its connection closed instead of leaving the
    // Qt event handler.
    try {
        handlePost(post, text);
    } catch (const std::exception &failure) {
        core::logError(DataArrival, QString::fromUtf8(failure.what()));
        closeConnection(post);
    }
}

void IntelbrasDriver::WinsockIntelBras_Error(PostArrival *arrival)
{
    // A close by the controller is the ordinary end of a connection, so it is not shown on the
    // Tempo label; any error still ends the arrival.
    const QAbstractSocket::SocketError error = arrival->socket->error();
    if (error != QAbstractSocket::RemoteHostClosedError)
        setTempo(core::Clock::timeText()
                 + QStringLiteral(" erro intelbras: %1: %2").arg(int(error)).arg(arrival->socket->errorString()));
    endArrival(arrival);
}

void IntelbrasDriver::postTimedOut(PostArrival *arrival)
{
    // With postMs 5000 and 120 bytes received, this reads "post incompleto em 5000 ms (120
    // bytes)".
    core::logError(DataArrival, QStringLiteral("post incompleto em %1 ms (%2 bytes); conexão encerrada")
                                    .arg(m_bounds.postMs)
                                    .arg(arrival->bytes.size()));
    endArrival(arrival);
}

void IntelbrasDriver::handlePost(const QPointer<QTcpSocket> &connection, const QString &text)
{
    hidePanel();
    const EventPost post = readPost(text);
    if (post.userIdSeen)
        showEvent(post);
    if (post.faceNotRecognised) {
        setTempo(core::Clock::timeText() + QStringLiteral(" face não reconhecida"));
        m_screen.MostraMensagem(QStringLiteral("FACE NÃO RECONHECIDA"));
    }
    // Only access events carrying both an id and a name are decided; every other post gets an
    // answer with an empty document and is closed.
    if (post.accessEvent && !post.userId.isEmpty() && !post.userName.isEmpty())
        decideLater(connection, post);
    else
        answerAndClose(connection, {});
}

void IntelbrasDriver::showEvent(const EventPost &post)
{
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(1, core::Clock::dateTimeText() + QStringLiteral("\r\n\r\n") + post.normalised
                                   + QStringLiteral("\r\n") + QString(30, QLatin1Char('-')));
    emit statusText(core::Clock::timeText() + QStringLiteral(" ID recebido = ") + post.userId);
    // The PESSOA ID line appears only for all-digit ids, such as 123 but not A12.
    if (core::isDigitsOnly(post.userId))
        setTempo(core::Clock::timeText() + QStringLiteral(" PESSOA ID {") + post.userId + QLatin1Char('}'));
}

// Decided once the read handler has returned; a post that comes meanwhile is refused at once.
void IntelbrasDriver::decideLater(const QPointer<QTcpSocket> &connection, const EventPost &post)
{
    m_handOff.take(
        [this, connection, post] {
            // m_answering points at this connection for the length of the decision and its earlier
            // value comes back afterwards. The guard, declared later, is destroyed first, so the
            // connection closes after decide returns or throws.
            const QScopedValueRollback answering(m_answering, connection);
            const auto closed = qScopeGuard([connection] { closeConnection(connection); });
            decide(post);
        },
        [this, connection] { answerAndClose(connection, onlineAnswer(false, AcessoNegado)); });
}

void IntelbrasDriver::decide(const EventPost &post)
{
    setTempo(core::Clock::dateTimeText() + QStringLiteral(" pesquisando ") + post.userId + QLatin1Char(':')
             + post.userName + QStringLiteral("..."));
    QString codigoPessoa;
    try {
        codigoPessoa = LocalizaPessoaPorControle(post.userId, post.userName);
    } catch (const core::DatabaseError &error) {
        core::logError(DataArrival, error.description(), error.number());
        // A database failure refuses access without a screen message.
        RespondeIntelbrasOnline(false, AcessoNegado);
        return;
    }
    if (codigoPessoa.isEmpty()) {
        RespondeIntelbrasOnline(false, QStringLiteral("controle ") + post.userId + QStringLiteral(" nao encontrado"));
        m_screen.MostraMensagem(QStringLiteral("Controle {") + post.userId + QStringLiteral("} ou nome {")
                                + post.userName + QStringLiteral("} não encontrado"));
        setTempo(core::Clock::timeText() + Finalizado);
        return;
    }
    // True only while decideDirect runs; the guard clears it on every exit, including a throw.
    // release reads it to choose the online answer.
    m_aguardando = true;
    const auto answered = qScopeGuard([this] { m_aguardando = false; });
    // A release answers during the decision; a refusal answers with what the screen shows.
    if (!m_pinBox.decideDirect(codigoPessoa, this).released)
        RespondeIntelbrasOnline(false, m_screen.mensagem());
}

// Reached when, within the release bound, the online answer is written out on the connection
// of the controller's waiting request, or the door command is answered with success. An answer
// still not out at the bound is withdrawn with its connection; a door command still unanswered
// is aborted.
void IntelbrasDriver::release(const devices::ReleaseRequest &)
{
    const int boundMs = handoff::ReleaseBound::ms();
    // A controller that gave up waiting would not open the door on the answer: the command does.
    if (m_aguardando && m_answering && m_answering->state() == QAbstractSocket::ConnectedState) {
        const QPointer<QTcpSocket> connection = m_answering;
        RespondeIntelbrasOnline(true, QStringLiteral("Acesso liberado"));
        const auto open = [&connection] {
            return connection && connection->state() == QAbstractSocket::ConnectedState;
        };
        // Returns only when the answer drained while the connection stayed open. A connection that
        // closed during the wait gives the first error; pending bytes at the bound give the
        // second.
        if (handoff::ReleaseBound::waitFor([&] { return !open() || connection->bytesToWrite() == 0; }) && open())
            return;
        if (!open())
            throw core::StationError(core::ErrorNumber::None,
                                     QStringLiteral("liberação não confirmada: conexão do controlador encerrada "
                                                    "antes da resposta online"));
        // abort drops the unwritten bytes at once, so a late answer cannot reach the controller
        // after the release has been reported as failed.
        connection->abort();
        throw core::StationError(core::ErrorNumber::None,
                                 QStringLiteral("liberação não confirmada: resposta online não escrita em %1 ms; "
                                                "conexão do controlador fechada")
                                     .arg(boundMs));
    }
    const std::shared_ptr<IntelbrasCommands::DoorCommand> door = m_commands.LiberaIntelbras();
    // On timeout the command is aborted. opened alone decides success; the message takes the
    // command's own failure when it ended, and otherwise the timeout text.
    if (!handoff::ReleaseBound::waitFor([&door] { return door->ended; }))
        m_commands.abort(*door, boundMs);
    if (door->opened)
        return;
    throw core::StationError(
        core::ErrorNumber::None,
        QStringLiteral("liberação não confirmada: porta não aberta: ")
            + (door->ended
                   ? door->failure
                   : QStringLiteral(
                         "sem resposta em %1 ms; comando cancelado (o controlador ainda pode abrir a porta se já o recebeu)")
                         .arg(boundMs)));
}

void IntelbrasDriver::RespondeIntelbrasOnline(bool autorizado, const QString &mensagem)
{
    sendAnswer(onlineAnswer(autorizado, mensagem));
}

// The answer goes on the connection of the post being answered; one no longer open is dropped.
void IntelbrasDriver::sendAnswer(const QString &doc)
{
    // Outside a decision, or after the controller hung up, the answer is dropped silently.
    if (!m_answering || m_answering->state() != QAbstractSocket::ConnectedState)
        return;
    // ReturnFile wraps the JSON document as an HTTP answer, which goes out in Windows-1252.
    m_answering->write(core::toWindows1252(ReturnFile(doc, JsonContentType)));
    m_answering->flush();
}

void IntelbrasDriver::answerAndClose(QTcpSocket *connection, const QString &doc)
{
    // Points m_answering at the given connection just for this answer, then restores the earlier
    // value.
    const QScopedValueRollback<QPointer<QTcpSocket>> answering(m_answering, connection);
    sendAnswer(doc);
    closeConnection(connection);
}

// A connection whose post did not come whole is closed.
void IntelbrasDriver::endArrival(PostArrival *arrival)
{
    // The pointer is copied because forget schedules the arrival for deletion.
    const QPointer<QTcpSocket> connection = arrival->socket;
    forget(arrival);
    closeConnection(connection);
}

// The connection is no longer read here, and a waiting one is taken.
void IntelbrasDriver::forget(PostArrival *arrival)
{
    m_arrivals.removeOne(arrival);
    arrival->bound.stop();
    if (arrival->socket)
        arrival->socket->disconnect(this);
    arrival->deleteLater();
    if (m_stopped)
        return;
    // Undoes the pause set by the connection request; the queued call takes connections that
    // waited while paused, once the current handler returns.
    m_server.resumeAccepting();
    if (m_server.hasPendingConnections())
        QMetaObject::invokeMethod(this, &IntelbrasDriver::WinsockIntelBras_ConnectionRequest, Qt::QueuedConnection);
}

// Closed once what was written is out.
void IntelbrasDriver::closeConnection(QTcpSocket *connection)
{
    if (!connection)
        return;
    // disconnectFromHost waits for pending writes before closing, and deletion follows the
    // disconnected signal. A socket already unconnected emits nothing, so it is deleted directly.
    connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
    connection->disconnectFromHost();
    if (connection->state() == QAbstractSocket::UnconnectedState)
        connection->deleteLater();
}

int IntelbrasDriver::winsockState() const
{
    // A connection still bringing its post takes precedence over the one being answered.
    const QTcpSocket *taken = m_arrivals.isEmpty() ? nullptr : m_arrivals.constFirst()->socket.data();
    if (const QTcpSocket *connection = taken ? taken : m_answering.data()) {
        switch (connection->state()) {
        case QAbstractSocket::ConnectedState:
            return 7;
        case QAbstractSocket::ClosingState:
            return 8;
        default:
            return 9;
        }
    }
    if (m_server.isListening())
        return 2;
    // When not listening, it reports 9 after a failed listen and 0 otherwise.
    return m_listenFailed ? 9 : 0;
}

QList<QTimer *> IntelbrasDriver::postBounds() const
{
    QList<QTimer *> bounds;
    // Arrivals are appended as they are taken, so the bounds come in arrival order.
    for (PostArrival *arrival : m_arrivals)
        bounds.append(&arrival->bound);
    return bounds;
}

void IntelbrasDriver::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

void IntelbrasDriver::setTempo(const QString &text)
{
    m_screen.setLabel(core::Screen::Label::Tempo, text);
}

} // namespace biometrics::intelbras
