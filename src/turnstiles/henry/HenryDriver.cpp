#include "turnstiles/henry/HenryDriver.h"

#include "core/Clock.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "handoff/DigitMask.h"
#include "handoff/PinBox.h"
#include "turnstiles/DriverSupport.h"
#include "turnstiles/PersonLookup.h"
#include "turnstiles/TypedNumber.h"
#include "turnstiles/henry/HenryFrames.h"
#include "turnstiles/henry/HenryKeys.h"

#include <utility>

namespace turnstiles {

namespace {

const QString HenryDataArrival = QStringLiteral("WinsockHenry_DataArrival");

} // namespace

HenryDriver::HenryDriver(Parts parts)
    : Device(QStringLiteral("Catraca Henry"))
    , m_pinBox(parts.pinBox)
    , m_screen(parts.screen)
    , m_logHenry(parts.logHenryFile)
    , m_handOff(parts.pinBox, HenryDataArrival, handoff::DeviceHandOff::Answers::InOrder)
{
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(ReconnectMs);
    connect(&m_reconnect, &QTimer::timeout, this, &HenryDriver::connectToController);
    m_partialFrame.setSingleShot(true);
    m_partialFrame.setInterval(PartialFrameMs);
    connect(&m_partialFrame, &QTimer::timeout, this, &HenryDriver::partialFrameWaited);
    connect(&m_link, &TcpLink::connected, this, &HenryDriver::WinsockHenry_Connect);
    connect(&m_link, &TcpLink::readyRead, this, &HenryDriver::WinsockHenry_DataArrival);
    connect(&m_link, &TcpLink::failed, this, &HenryDriver::WinsockHenry_Error);
}

void HenryDriver::start()
{
    m_host = turnstiles::key::HenryAddress.value();
    setPlace(m_host + QLatin1Char(':') + turnstiles::key::HenryPort.written().trimmed(),
             {&turnstiles::key::HenryAddress, &turnstiles::key::HenryPort});
    const std::optional<quint16> port = portOrFail(turnstiles::key::HenryPort, turnstiles::key::HenryPort.written(),
                                                   QStringLiteral("catraca Henry ") + m_host);
    if (!port)
        return; // the start-up's step fails: no connection is tried
    m_port = *port;
    m_running = true;
    connectToController();
}

void HenryDriver::stop()
{
    m_running = false;
    m_reconnect.stop();
    m_partialFrame.stop();
    m_pending.clear();
    m_link.close();
    setState(State::Off);
}

// A release reaches the controller once its frame has left on a live connection within the
// release bound; one that does not is said on the status line and thrown for the release
// dispatch to log, the connection reset and tried again as after any failure.
void HenryDriver::release(const devices::ReleaseRequest &request)
{
    const QString lost =
        m_link.deliver(henry::releaseFrame(turnstiles::key::HenryReleaseCommand.value()), {}, request.personCode);
    if (lost.isEmpty()) {
        m_handOff.answered();
        return;
    }
    const QString failure = QStringLiteral("liberação não chegou à catraca henry 8x: ") + lost;
    emit statusText(failure);
    throw core::StationError(core::ErrorNumber::None, failure);
}

void HenryDriver::connectToController()
{
    setState(State::Connecting);
    m_link.open(m_host, m_port);
}

void HenryDriver::WinsockHenry_Connect()
{
    m_failureLogged = false;
    setState(State::Online);
    emit statusText(QStringLiteral("Conectado a ") + m_host + QStringLiteral(" henry 8x"));
}

// The connection is tried again after a pause, whatever failed; a run of failures is logged once.
void HenryDriver::WinsockHenry_Error(int number, const QString &description)
{
    const QString text =
        QStringLiteral("Erro henry 8x %1 : %2 - %3").arg(core::Clock::dateTimeText()).arg(number).arg(description)
        + m_link.lostRelease();
    if (!std::exchange(m_failureLogged, true))
        reportError(text);
    setState(State::Offline);
    emit statusText(placed(text));
    m_partialFrame.stop();
    m_pending.clear();
    if (m_running)
        m_reconnect.start();
}

// Everything waiting is read, also what came before the signal was connected; the frame still
// arriving waits its bound from the last byte read, not while the frames before it are taken.
void HenryDriver::WinsockHenry_DataArrival()
{
    for (QByteArray arrived = m_link.readAll(); !arrived.isEmpty(); arrived = m_link.readAll())
        take(henry::cutFrames(m_pending + arrived));
    startPartialFrameBound();
}

void HenryDriver::take(const henry::Cut &cut)
{
    m_pending = cut.rest;
    for (const QString &dropped : cut.dropped)
        core::logError(HenryDataArrival, QStringLiteral("Recebido da catraca henry 8x e descartado: ") + dropped);
    for (const henry::Frame &frame : cut.frames)
        takeFrame(frame);
}

void HenryDriver::startPartialFrameBound()
{
    if (m_pending.isEmpty()) {
        m_partialFrame.stop();
        return;
    }
    m_partialFrameSince = core::Clock::now();
    m_partialFrame.start(PartialFrameMs);
}

// The station's clock says whether the bound has passed; the timer only wakes the driver. Only
// the frame that waited is read up to its own 0x03 or dropped: a frame behind it waits its own.
void HenryDriver::partialFrameWaited()
{
    const qint64 waited = m_partialFrameSince.msecsTo(core::Clock::now());
    if (waited >= 0 && waited < PartialFrameMs) {
        m_partialFrame.start(int(PartialFrameMs - waited));
        return;
    }
    take(henry::cutFrames(std::exchange(m_pending, {}), henry::Bound::Passed));
    startPartialFrameBound();
}

// A frame's number may be a PIN: what is shown, traced and logged has its digits masked. The
// number is decided once this handler has returned, and released on the connection it came on.
void HenryDriver::takeFrame(const henry::Frame &frame)
{
    noteMismatch(frame.mismatch);
    const QString kept = henry::keptText(frame.dataPart);
    m_logHenry.write(handoff::maskDigits(kept));
    trace(m_screen, handoff::maskDigits(kept));
    const QString text = henry::withoutCarriageReturns(kept);
    emit statusText(core::Clock::dateTimeText() + QStringLiteral(" {") + handoff::maskDigits(text) + QLatin1Char('}'));
    const henry::Reading reading = henry::readNumber(text);
    for (const QString &line : reading.traces)
        trace(m_screen, line);
    if (reading.form != 0)
        m_handOff.take(
            [this, reading, askedOn = m_link.connection()] {
                const TcpLink::Asked asked(m_link, askedOn);
                identify(reading);
            },
            [this] { sendDeny(); });
}

void HenryDriver::noteMismatch(const QString &mismatch)
{
    if (mismatch.isEmpty())
        m_mismatchLogged = false;
    else if (!std::exchange(m_mismatchLogged, true))
        core::logError(HenryDataArrival, QStringLiteral("Quadro da catraca henry 8x lido apesar de: ") + mismatch);
}

void HenryDriver::identify(const henry::Reading &reading)
{
    try {
        const qint64 number = wholeNumber(reading.number);
        const QString person = findPerson(number, LookUp::ByCardOrPin);
        if (!person.isEmpty() && m_pinBox.handOver(person, this).released)
            return;
        if (person.isEmpty()) {
            const QString shown = core::maskAllButLast(QString::number(number), 2);
            m_screen.MostraMensagem(QStringLiteral("CONTROLE %1 OU SENHA %1 NÃO ENCONTRADO.").arg(shown));
        }
        if (reading.form == 1)
            emit statusText(QStringLiteral("Acesso negado"));
    } catch (const std::exception &failure) {
        const HandlerError error = HandlerError::of(failure);
        core::logError(HenryDataArrival, error.description, error.number);
        m_screen.MostraMensagem(
            QStringLiteral("ERRO LINHA 0 : %1 %2 em WinsockHenry").arg(error.number).arg(error.description));
    }
    sendDeny();
}

void HenryDriver::sendDeny()
{
    if (!m_link.send(henry::denyFrame()))
        reportError(QStringLiteral("negação não enviada: catraca henry 8x desconectada"));
}

} // namespace turnstiles
