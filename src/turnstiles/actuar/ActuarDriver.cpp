/*
 * Drives the Actuar turnstile over TCP with one short connection per release. release() queues the
 * person code and, unless a connection is still being made, closes the current one and connects
 * again. On connect the first queued code gets its command, with its direction taken from the
 * parity file when parity is on. Then either the next queued release is connected at once, or the
 * answer is awaited under m_bound. Errors and expiries split on m_sent: after the command went out
 * the connection just closes and the queue goes on; before it, the whole queue is dropped and the
 * state becomes Failed.
 */
#include "turnstiles/actuar/ActuarDriver.h"

#include "core/Clock.h"
#include "core/TextHelpers.h"
#include "handoff/ParityFile.h"
#include "turnstiles/actuar/ActuarFrames.h"
#include "turnstiles/actuar/ActuarKeys.h"
#include "turnstiles/actuar/ActuarSensors.h"

namespace turnstiles {

namespace {

QString timeNow()
{
    return core::Clock::time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

ActuarDriver::ActuarDriver(Parts parts) : Device(QStringLiteral("Catraca Actuar")), m_sensors(parts.sensors)
{
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, &ActuarDriver::boundExpired);
    connect(&m_socket, &QTcpSocket::connected, this, &ActuarDriver::Winsock1_Connect);
    connect(&m_socket, &QTcpSocket::readyRead, this, &ActuarDriver::Winsock1_DataArrival);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &ActuarDriver::Winsock1_Error);
}

void ActuarDriver::setBounds(int connectMs, int answerMs)
{
    m_connectBoundMs = connectMs;
    m_answerBoundMs = answerMs;
}

void ActuarDriver::start()
{
    // Without an address, start() leaves the state as it was.
    const QString address = turnstiles::key::ActuarAddress.value();
    if (address.isEmpty())
        return;
    setPlace(address + QLatin1Char(':') + turnstiles::key::ActuarNetworkPort.value().trimmed(),
             {&turnstiles::key::ActuarAddress, &turnstiles::key::ActuarNetworkPort});
    emit statusText(QStringLiteral("Acionamento actuar ip {%1} Porta {%2}.")
                        .arg(address, turnstiles::key::ActuarNetworkPort.value()));
    // Each release reads the port again; one that holds none is named once here.
    QString complaint;
    // The port is checked here only for the message: the state still becomes Offline, and each
    // release checks the port again.
    if (!turnstiles::key::ActuarNetworkPort.port(&complaint))
        reportError(QStringLiteral("catraca actuar %1 sem porta de comunicação válida: %2").arg(address, complaint));
    setState(State::Offline);
}

void ActuarDriver::stop()
{
    // The queue is cleared first so that nothing reconnects after the abort.
    m_waiting.clear();
    m_bound.stop();
    m_socket.abort();
    m_sent = false;
    m_sensors.stop();
    setState(State::Off);
}

void ActuarDriver::release(const devices::ReleaseRequest &request)
{
    const QString address = turnstiles::key::ActuarAddress.value();
    if (address.isEmpty())
        return;
    const QString portText = turnstiles::key::ActuarNetworkPort.value();
    emit statusText(
        QStringLiteral("Solicitando conexão actuar ip {%1} porta {%2} %3 ...").arg(address, portText, timeNow()));
    // With an invalid port the release is not queued at all.
    const std::optional<quint16> port = core::portNumber(portText);
    if (!port) {
        emit statusText(
            QStringLiteral("Erro actuar ip {%1} Porta {%2} porta inválida %3").arg(address, portText, timeNow()));
        return;
    }
    // These are overwritten on each release; a connection already under way keeps its old target,
    // and the release queued now goes out on it.
    m_address = address;
    m_portText = portText;
    m_port = *port;
    m_waiting.append(request.personCode);
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        return; // goes out once this connection is made
    // An earlier release's answer is not waited for.
    endConnection();
    connectNext();
}

void ActuarDriver::connectNext()
{
    if (m_waiting.isEmpty())
        return;
    // The abort resets a socket left in an error state, so connectToHost can start again.
    m_socket.abort(); // a socket left in its error state
    setState(State::Connecting);
    m_socket.connectToHost(m_address, m_port);
    // Until the command goes out, this bound counts the connection time, and boundExpired() treats
    // its expiry as a connect failure.
    m_bound.start(m_connectBoundMs);
}

void ActuarDriver::Winsock1_Connect()
{
    m_bound.stop();
    const QString personCode = m_waiting.takeFirst();
    auto direction = devices::ReleaseRequest::Direction::Entry;
    const bool parity = turnstiles::key::AccessParity.on();
    const handoff::ParityFile parityFile = handoff::ParityFile::today();
    // With parity on, a person marked inside is sent out and then marked outside; anyone else is
    // let in and marked inside.
    if (parity && parityFile.isInside(personCode))
        direction = devices::ReleaseRequest::Direction::Exit;
    m_socket.write(actuarCommand(direction));
    m_sent = true;
    if (parity)
        parityFile.setInside(personCode, direction == devices::ReleaseRequest::Direction::Entry);
    const QString sent = QStringLiteral("Acionamento enviado %1 %2").arg(peer(), timeNow());
    if (!m_waiting.isEmpty()) {
        // With more releases waiting, this connection closes now and the next one connects.
        commandDone(sent); // the next release does not wait for this answer
        return;
    }
    emit statusText(sent);
    setState(State::Online);
    // The same timer now bounds the wait for the answer, since m_sent is set.
    m_bound.start(m_answerBoundMs);
}

void ActuarDriver::Winsock1_DataArrival()
{
    // The content of the answer is discarded; any bytes at all end the connection.
    m_socket.readAll();
    commandDone(QStringLiteral("Conexão finalizada %1 %2").arg(peer(), timeNow()));
}

void ActuarDriver::Winsock1_Error(QAbstractSocket::SocketError error)
{
    if (m_sent)
        commandDone(errorStatus(int(error), m_socket.errorString()));
    else
        connectionFailed(int(error), m_socket.errorString());
}

void ActuarDriver::boundExpired()
{
    if (m_sent)
        commandDone(QStringLiteral("Conexão finalizada sem resposta %1 %2").arg(peer(), timeNow()));
    else
        connectionFailed(int(QAbstractSocket::SocketTimeoutError), QStringLiteral("tempo de conexão esgotado"));
}

void ActuarDriver::commandDone(const QString &status)
{
    // Stopping the bound, closing and clearing m_sent come before connectNext(), which starts the
    // next queued release if there is one.
    endConnection();
    emit statusText(status);
    setState(State::Offline);
    connectNext();
}

void ActuarDriver::connectionFailed(int number, const QString &description)
{
    m_bound.stop();
    m_socket.abort();
    m_sent = false;
    // Every waiting release is dropped without a retry; the next release() starts again.
    m_waiting.clear();
    emit statusText(errorStatus(number, description));
    setState(State::Failed);
}

void ActuarDriver::endConnection()
{
    m_bound.stop();
    // The command already handed to the system goes out before the connection closes.
    m_socket.flush();
    m_socket.close();
    // Cleared so that a later error or bound on this socket counts as a connect failure, not a
    // command already sent.
    m_sent = false;
}

QString ActuarDriver::errorStatus(int number, const QString &description) const
{
    return QStringLiteral("Erro actuar %1 %2 - %3 %4").arg(peer(), QString::number(number), description, timeNow());
}

QString ActuarDriver::peer() const
{
    return QStringLiteral("ip {%1} Porta {%2}").arg(m_address, m_portText);
}

} // namespace turnstiles
