/*
 * Serves the main terminal and an optional second one through PushListener objects, reaches their
 * HTTP pages through ControlIdTerminals, and implements the Device start, stop and release calls.
 * start builds the listeners, and a refused main port is retried on the m_relisten timer, which
 * markSocket can also trigger. A pushed fingerprint image goes through identifyImage, which hands
 * the bitmap to the engine and keeps one wait in ImageWait until the engine's identified signal or
 * the bound timer calls imageIdentified, which answers the terminal. release answers the waiting
 * identifications and/or sends release actions, then waits within the release bound.
 * m_respostaEnviada links the two paths: release sets it, and each decision or image clears it.
 */
#include "biometrics/controlid/ControlIdDriver.h"

#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/controlid/ControlIdKeys.h"
#include "biometrics/controlid/ControlIdTerminals.h"
#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/TextHelpers.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseTarget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace biometrics {

namespace {

// A result whose first letter is in this set is a person found and is handed over; any other
// result counts as not found.
const QString PersonKinds = QStringLiteral("AUPDT");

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

} // namespace

using controlid::PushConnection;
using controlid::PushListener;

// The terminal image being identified: one at a time, whichever terminal sent it.
struct ControlIdDriver::ImageWait
{
    // Set only while an image waits; busy() reports true until it is cleared again.
    PushListener *listener = nullptr;
    QPointer<PushConnection> connection;
    QTimer bound;
    // The queued connection to the engine's identified signal, cut when the wait ends or the
    // driver stops.
    QMetaObject::Connection result;
};

ControlIdDriver::ControlIdDriver(Parts parts)
    : Device(QStringLiteral("Control iD"))
    , m_parts(std::move(parts))
    , m_imageWait(std::make_unique<ImageWait>())
{
    // setBounds also creates m_terminals, so the constructor must call it before anything uses the
    // terminals; a later call replaces the terminals object.
    setBounds(m_bounds);
    m_relisten.setSingleShot(true);
    connect(&m_relisten, &QTimer::timeout, this, &ControlIdDriver::listenAgain);
    // When the bound runs out, the engine's current result is passed with an empty result text,
    // which gets past the sensor filter in imageIdentified.
    m_imageWait->bound.setSingleShot(true);
    // A result already written whose report is still queued counts.
    connect(&m_imageWait->bound, &QTimer::timeout, this,
            [this] { imageIdentified(m_parts.engine.RetornoIdentificacaoImagem(), {}); });
}

ControlIdDriver::~ControlIdDriver()
{
    stop();
}

ControlIdDriver::Ports ControlIdDriver::configuredPorts(QStringList *complaints)
{
    // A setting that is not a port gives the fallback. A complaint is added only for a port in use
    // whose setting is not blank, so a bad second port with no second address falls back to 3002
    // silently.
    const auto portOf = [complaints](const core::TextKey &key, quint16 fallback, bool inUse) {
        const QString written = key.written();
        QString complaint;
        if (const std::optional<quint16> port = key.portIn(written, &complaint))
            return *port;
        if (complaints && inUse && !written.trimmed().isEmpty())
            complaints->append(
                QStringLiteral("porta %1 usada no lugar da configurada: %2").arg(fallback).arg(complaint));
        return fallback;
    };
    const bool secondTerminal = !biometrics::key::ControlIdSecondAddress.value().isEmpty();
    return {portOf(biometrics::key::ControlIdMainPort, DefaultPort, true),
            portOf(biometrics::key::ControlIdSecondPort, DefaultSecondPort, secondTerminal)};
}

// The status window stays up while the terminals are set up; the start yields after showing
// it, after the main terminal's start and after closing it.
void ControlIdDriver::start()
{
    QStringList complaints;
    // Ports given through listenOn skip the settings, and so produce no complaints.
    const Ports ports = m_ports ? *m_ports : configuredPorts(&complaints);
    setPlace(core::key::ControlIdAddress.value() + QStringLiteral(", porta de conexão ") + QString::number(ports.main),
             {&core::key::ControlIdAddress, &biometrics::key::ControlIdMainPort});
    for (const QString &complaint : std::as_const(complaints))
        reportError(complaint);
    const QString second = biometrics::key::ControlIdSecondAddress.value();
    StatusWindow status;
    status.show();
    // Lets the status window paint before the setup below runs.
    QCoreApplication::processEvents();
    m_parts.screen.addLogLine(1, QStringLiteral("%1 IP CONTROL ID = %2 porta %3\r\n")
                                     .arg(core::Clock::dateTimeText(), core::key::ControlIdAddress.value())
                                     .arg(ports.main));

    m_main = std::make_unique<PushListener>(listenerParts(), controlid::TerminalProfile::main(),
                                            core::key::ControlIdAddress);
    bool listening = m_main->listen(ports.main);
    // Only the main port gets the retry timer; a refused second port just leaves the state Failed.
    if (!listening)
        m_relisten.start(m_bounds.relistenMs);
    if (!second.isEmpty()) {
        m_second = std::make_unique<PushListener>(listenerParts(), controlid::TerminalProfile::secondTerminal(),
                                                  biometrics::key::ControlIdSecondAddress);
        // The state is Online only when every configured port listens.
        listening = m_second->listen(ports.second) && listening;
    }
    setState(listening ? State::Online : State::Failed);
    if (!listening)
        reportError(QStringLiteral("Control iD: porta de conexão indisponível"));
    // The terminals get the written addresses, trimmed, while the log lines use value(); the ports
    // are passed as text.
    m_terminals->start(core::key::ControlIdAddress.written().trimmed(),
                       biometrics::key::ControlIdSecondAddress.written().trimmed(), QString::number(ports.main),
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
    // Stopping abandons a waiting image without answering its terminal and destroys both
    // listeners.
    QObject::disconnect(m_imageWait->result);
    m_imageWait->bound.stop();
    m_imageWait->listener = nullptr;
    m_relisten.stop();
    m_main.reset();
    m_second.reset();
    m_terminals->stop();
    setState(State::Off);
}

// Reached when, within the release bound, an answer to a terminal's own identification is
// written out on its connection, or a terminal answers the release action with success. An
// answer still not out at the bound is withdrawn with its connection, an action still
// unanswered is aborted; when another path reached, their failures are logged on their own.
void ControlIdDriver::release(const devices::ReleaseRequest &request)
{
    // With this flag set, nothing is answered or sent, and no error is raised.
    if (request.semRespostaControlID)
        return;
    QList<QPointer<PushConnection>> answers;
    QStringList failures;
    // Only a terminal whose identification waits for its outcome is answered.
    const auto answer = [&](PushListener *listener, const QString &text) {
        if (!listener || !listener->awaitingOutcome())
            return;
        if (const QPointer<PushConnection> connection = listener->answerRelease(text))
            answers << connection;
        else
            failures << QStringLiteral("conexão do terminal encerrada antes da resposta de liberação");
    };
    if (!request.manual) {
        // Set before answering, so that an image result arriving afterwards for another unit does
        // not also send the screen message.
        m_respostaEnviada = true;
        // The main terminal gets the request's text in upper case, or the default release text
        // when it is empty; the second always gets the default.
        answer(m_main.get(), request.text.isEmpty() ? controlid::AcessoLiberado : request.text.toUpper());
        if (!biometrics::key::ControlIdSecondAddress.value().isEmpty())
            answer(m_second.get(), controlid::AcessoLiberado);
    }
    std::shared_ptr<const controlid::ReleaseActions> actions;
    // Actions are sent for a manual release or when external release is off.
    if (request.manual || !core::key::ExternalRelease.on())
        actions = m_terminals->EnviaLiberacaoControlID();
    // Nothing is sent that could be waited on, so the release fails at once, with the answering
    // failures when there are any.
    if (answers.isEmpty() && !actions)
        throw core::StationError(
            core::ErrorNumber::None,
            failures.isEmpty() ? QStringLiteral("liberação não enviada: nenhuma identificação do terminal aguarda "
                                                "resposta e a ação de liberação não é usada (liberação externa)")
                               : QStringLiteral("liberação não confirmada: ") + failures.join(QStringLiteral("; ")));

    const auto written = [](const QPointer<PushConnection> &connection) {
        // A connection that is gone or closed counts as finished, so the wait does not stall on
        // it; the loop below still counts it as a failure.
        return !connection || !connection->open() || connection->socket->bytesToWrite() == 0;
    };
    handoff::ReleaseBound::waitFor(
        [&] { return std::all_of(answers.cbegin(), answers.cend(), written) && (!actions || actions->pending == 0); });
    const int boundMs = handoff::ReleaseBound::ms();
    bool reached = false;
    for (const QPointer<PushConnection> &connection : std::as_const(answers)) {
        // One answer fully written out is enough for the release to count as reached.
        if (connection && connection->open() && connection->socket->bytesToWrite() == 0) {
            reached = true;
        } else if (connection && connection->open()) {
            // An answer still unwritten at the bound is withdrawn together with its connection.
            connection->discard();
            failures << QStringLiteral("resposta de liberação não escrita em %1 ms; conexão do terminal fechada")
                            .arg(boundMs);
        } else {
            failures << QStringLiteral("conexão do terminal encerrada antes que a resposta de liberação saísse");
        }
    }
    if (actions) {
        const bool unanswered = actions->pending > 0;
        // Release actions still unanswered are aborted.
        if (unanswered)
            m_terminals->abortReleases();
        reached = reached || !actions->reached.isEmpty();
        failures << actions->failures;
        if (unanswered)
            failures
                << QStringLiteral(
                       "ação de liberação cancelada sem resposta em %1 ms (o terminal ainda pode executá-la se já a recebeu)")
                       .arg(boundMs);
    }
    // Only a release that reached no terminal throws; otherwise the failures are logged one by
    // one.
    if (!reached)
        throw core::StationError(core::ErrorNumber::None,
                                 QStringLiteral("liberação não confirmada: ") + failures.join(QStringLiteral("; ")));
    for (const QString &failure : std::as_const(failures))
        core::logError(QStringLiteral("LiberaAcesso"), QStringLiteral("Control iD: ") + failure);
}

int ControlIdDriver::socketState(Terminal terminal) const
{
    const std::unique_ptr<PushListener> &listener = terminal == Terminal::Main ? m_main : m_second;
    // 0 when the listener does not exist, either after stop or with no second terminal.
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
    // A listener in error, closing or closed is reopened here unless the retry timer is already
    // running; the mark keeps the state read before reopening.
    if ((state == SocketMark::Error || state == SocketMark::Closing || state == SocketMark::Closed)
        && !m_relisten.isActive())
        listenAgain();
    return SocketMark{state, true};
}

// A port still refused waits its pause before the next try.
void ControlIdDriver::listenAgain()
{
    // A null main means the driver is stopped, so there is nothing to reopen.
    if (!m_main)
        return;
    m_relisten.stop();
    const bool failedBefore = m_main->failed();
    m_main->close();
    // The event loop can run stop() here, which resets m_main, so the pointer is checked again
    // below.
    QCoreApplication::processEvents();
    if (!m_main || !m_main->relisten()) {
        if (m_main)
            m_relisten.start(m_bounds.relistenMs);
        return;
    }
    // The state returns to Online only when the main port had failed and the second port, if
    // present, has not.
    if (failedBefore && (!m_second || !m_second->failed()))
        setState(State::Online);
}

controlid::PushListener::Parts ControlIdDriver::listenerParts()
{
    return {*this, this, m_parts.pinBox, m_parts.screen, m_parts.database, m_parts.showPicture, m_parts.showFacePanel};
}

bool ControlIdDriver::busy() const
{
    return m_parts.pinBox.deciding() || m_imageWait->listener;
}

void ControlIdDriver::decisionStarts()
{
    m_respostaEnviada = false;
}

int ControlIdDriver::requestBoundMs() const
{
    return m_bounds.requestMs;
}

void ControlIdDriver::identifyImage(PushListener &listener, QPointer<PushConnection> connection, const QString &bitmap)
{
    // The second terminal is the one whose profile is marked second.
    const bool main = !listener.profile().second;
    m_respostaEnviada = false;
    m_parts.engine.ImagemControlIDPendente = true;
    // The previous result is cleared, so a stale one cannot end this wait.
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
    // The bound is 4000 ms by default for the main terminal and 2000 ms for the second.
    m_imageWait->bound.start(main ? m_bounds.mainImageMs : m_bounds.secondImageMs);
    // Another unit's member found in the image is released inside the identification.
    const auto awaiting = listener.awaitOutcome(m_imageWait->connection);
    const int loaded = m_parts.control.CarregaImagemArquivo(bitmap, FingerprintControl::FileResolution);
    if (main)
        listener.ApagaImagens();
    // An image that fails to load ends the wait at once with empty results, which gives the
    // not-found message.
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
    // The wait is cleared before answering, so a result that arrives again returns early at the
    // check above.
    PushListener &listener = *std::exchange(m_imageWait->listener, nullptr);
    const QPointer<PushConnection> connection = std::exchange(m_imageWait->connection, {});
    const bool main = !listener.profile().second;
    m_parts.engine.ImagemControlIDPendente = false;
    m_parts.engine.setRetornoIdentificacaoImagem(retorno);
    m_parts.screen.setLabel(core::Screen::Label::InfoExtra,
                            listener.profile().resultStatus + retorno + QLatin1Char(' ') + core::Clock::timeText());
    if (main)
        listener.ApagaImagens();
    if (!retorno.isEmpty() && PersonKinds.contains(retorno.at(0))) {
        listener.handOver(connection, retorno);
    } else if (otherUnit && retorno.isEmpty()) {
        // Another unit's member was handled by the identification itself.
        if (!m_respostaEnviada)
            listener.answerScreenMessage(connection);
    } else {
        m_parts.screen.MostraMensagem(QStringLiteral("Digital não encontrada, tente novamente!"));
        listener.answerScreenMessage(connection);
    }
    // The second terminal's images are deleted only after the answer; the main terminal's were
    // deleted above.
    if (!main)
        listener.ApagaImagens();
}

} // namespace biometrics
