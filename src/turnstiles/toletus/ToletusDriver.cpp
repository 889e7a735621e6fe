/*
 * Drives the Toletus turnstile as a TCP client. start arms TimerToletus, and each attempt opens
 * the link from a local port built from the base, the clock's second and the offset key. A failure
 * logs once per run, drops half-arrived bytes and, while running, waits FailurePauseMs before the
 * timer runs again. Arrived bytes gather in m_pending and are cut into blocks, with the quiet
 * timer forcing a trailing block. Each block's fingerprint or typed number is looked up after the
 * handler returns, through DeviceHandOff. release sends the hex entry or exit command and writes
 * the parity file only once the command has been delivered.
 */
#include "turnstiles/toletus/ToletusDriver.h"

#include "core/Clock.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/window/ConnectionPanel.h"
#include "handoff/DigitMask.h"
#include "handoff/HexToBytes.h"
#include "handoff/ParityFile.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseContext.h"
#include "turnstiles/AttemptCounter.h"
#include "turnstiles/DriverSupport.h"
#include "turnstiles/PersonLookup.h"
#include "turnstiles/TypedNumber.h"
#include "turnstiles/toletus/ToletusFrames.h"
#include "turnstiles/toletus/ToletusKeys.h"

namespace turnstiles {

namespace {

// Names both the hand-off's source and the error log entries of block handling.
const QString ToletusDataArrival = QStringLiteral("TcpToletus_DataArrival");

} // namespace

ToletusDriver::ToletusDriver(Parts parts, ToletusPorts ports)
    : Device(QStringLiteral("Catraca Toletus"))
    , m_parts(parts)
    , m_ports(ports)
    , m_handOff(parts.pinBox, ToletusDataArrival)
{
    m_timerToletus.setObjectName(QStringLiteral("TimerToletus"));
    m_timerToletus.setSingleShot(true);
    m_timerToletus.setInterval(AttemptDelayMs);
    connect(&m_timerToletus, &QTimer::timeout, this, &ToletusDriver::TimerToletus_Timer);
    m_failurePause.setSingleShot(true);
    m_failurePause.setInterval(FailurePauseMs);
    connect(&m_failurePause, &QTimer::timeout, this, &ToletusDriver::retryAfterPause);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    // A quiet timeout cuts with quiet set, so whatever is still waiting is taken as a block.
    connect(&m_quiet, &QTimer::timeout, this, [this] { takeBlocks(true); });
    connect(&m_link, &TcpLink::connected, this, &ToletusDriver::TcpToletus_Connect);
    connect(&m_link, &TcpLink::readyRead, this, &ToletusDriver::TcpToletus_DataArrival);
    connect(&m_link, &TcpLink::failed, this, &ToletusDriver::TcpToletus_Error);
}

void ToletusDriver::start()
{
    // retryAfterPause is only scheduled while this is set, so stop ends the retry cycle.
    m_running = true;
    // Each attempt reads the offset again and leaves out one that is no number; it is named once here.
    const QString offset = turnstiles::key::ToletusPortOffset.value();
    QString complaint;
    // A blank offset counts as none; any other text that is no whole number within ±MaxPortOffset
    // is reported here, once per start.
    if (!offset.trimmed().isEmpty()
        && !turnstiles::key::ToletusPortOffset.wholeNumberIn(offset, -MaxPortOffset, MaxPortOffset, &complaint))
        reportError(QStringLiteral("acréscimo à porta da catraca toletus deixado de lado: ") + complaint);
    m_timerToletus.start();
}

void ToletusDriver::stop()
{
    m_running = false;
    m_timerToletus.stop();
    // Both other timers stop too. A running failure pause would otherwise restart TimerToletus
    // after stop, and a quiet timeout would cut stale bytes.
    m_failurePause.stop();
    m_quiet.stop();
    m_pending.clear();
    m_link.close();
    setState(State::Off);
}

void ToletusDriver::TimerToletus_Timer()
{
    m_timerToletus.stop();
    m_host = turnstiles::key::ToletusAddress.value();
    bool numeric = false;
    const int offset = turnstiles::key::ToletusPortOffset.value().trimmed().toInt(&numeric);
    // For example, base 7878, second 42 and offset 100 give 8020. An offset that is no number
    // counts as 0.
    m_localPort = m_ports.localBase + core::Clock::time().second() + (numeric ? offset : 0);
    setPlace(QStringLiteral("%1:%2").arg(m_host).arg(m_ports.remote),
             {&turnstiles::key::ToletusAddress, &turnstiles::key::ToletusPortOffset});
    m_parts.panel.showAttempt(m_parts.attempts.next(),
                              QStringLiteral("Conectando catraca toletus ... {%1}, aguarde...").arg(endpoint()));
    setState(State::Connecting);
    // An out-of-range port goes through the normal failure path, so it is logged and retried. The
    // next attempt uses another second and may land in range: base 7878, second 5 and offset −9000
    // give −1117.
    if (m_localPort <= 0 || m_localPort > 65535) {
        TcpToletus_Error(QAbstractSocket::UnsupportedSocketOperationError,
                         QStringLiteral("Porta local %1 fora do intervalo").arg(m_localPort));
        return;
    }
    m_link.open(m_host, m_ports.remote, quint16(m_localPort));
}

void ToletusDriver::TcpToletus_Connect()
{
    // Re-arms failure logging, so the next run of failures is reported again.
    m_failureLogged = false;
    m_parts.screen.setLabel(core::Screen::Label::Tempo,
                            QStringLiteral("Conectado a catraca toletus {%1}").arg(endpoint()));
    trace(m_parts.screen,
          QStringLiteral("%1**** CONECTADO A CATRACA TOLETUS {%2} ").arg(core::Clock::dateTimeText(), endpoint()));
    m_parts.panel.showConnected();
    setState(State::Online);
}

// The next attempt follows a pause and TimerToletus's second; a run of failures is logged once.
void ToletusDriver::TcpToletus_Error(int number, const QString &description)
{
    // Stopped in case an attempt was already scheduled when the failure came.
    m_timerToletus.stop();
    const QString details =
        QStringLiteral("Falha na conexão com a catraca toletus: %1 - %2").arg(number).arg(description.toLower())
        + m_link.lostRelease();
    m_parts.panel.showFailure(
        details, QStringLiteral("Falha na conexão com a catraca toletus, tentando nova conexão em 3 segundos..."));
    // std::exchange returns the earlier flag, so only the first failure since the last connection
    // reaches reportError.
    if (!std::exchange(m_failureLogged, true))
        reportError(details);
    setState(State::Offline);
    m_quiet.stop();
    // Bytes of a block cut short by the lost connection are discarded, not joined to what the next
    // connection sends.
    m_pending.clear();
    if (m_running)
        m_failurePause.start();
}

void ToletusDriver::retryAfterPause()
{
    // From failure to the next open takes 2000 ms of pause plus TimerToletus's 1000 ms, the 3
    // seconds the panel announces.
    m_link.close();
    m_timerToletus.start();
}

// Everything waiting is read, also what came before the signal was connected; each block is
// handled as soon as it is whole.
void ToletusDriver::TcpToletus_DataArrival()
{
    // Reads until readAll comes back empty, cutting blocks after each read.
    for (QByteArray arrived = m_link.readAll(); !arrived.isEmpty(); arrived = m_link.readAll()) {
        m_pending += arrived;
        takeBlocks(false);
    }
}

// quiet: the turnstile has sent nothing for a while, so what waits is a block as it stands.
void ToletusDriver::takeBlocks(bool quiet)
{
    const toletus::Cut cut = toletus::cutBlocks(m_pending, quiet);
    // The cut changed the waiting bytes when its rest is a different size from what was waiting.
    const bool restIsNew = cut.rest.size() != m_pending.size();
    m_pending = cut.rest;
    // A rest past MaxBlockBytes is logged by size and dropped whole.
    if (m_pending.size() > MaxBlockBytes) {
        dropBlock(m_pending.size());
        m_pending.clear();
    }
    if (m_pending.isEmpty())
        m_quiet.stop();
    else if (restIsNew || !m_quiet.isActive())
        m_quiet.start();
    for (const QByteArray &block : cut.blocks) {
        if (block.size() > MaxBlockBytes)
            dropBlock(block.size());
        else
            takeBlock(block);
    }
}

void ToletusDriver::dropBlock(qsizetype size)
{
    core::logError(
        ToletusDataArrival,
        QStringLiteral("Bloco da catraca toletus de %1 bytes, acima de %2, descartado").arg(size).arg(MaxBlockBytes));
}

// A block may hold a typed PIN: the traces show its digits masked. An identification is decided
// once this handler has returned; the turnstile is never answered a refusal.
void ToletusDriver::takeBlock(const QByteArray &block)
{
    // Blocks shorter than MinBlockBytes are ignored without a trace.
    if (block.size() < toletus::MinBlockBytes)
        return;
    // Digits are masked before any trace, so a typed PIN never shows in clear on the screen's log.
    const QString text = handoff::maskDigits(core::fromWindows1252(block));
    const QStringList fields = toletus::traceFields(block);
    core::Screen &screen = m_parts.screen;
    trace(screen, QStringLiteral("*** TOLETUS WEBDATA = ") + text);
    trace(screen, QStringLiteral("*** TOLETUS %1|%2|%3").arg(fields.at(0), fields.at(1), fields.at(2)));
    trace(screen, QStringLiteral("*** TOLETUS %1 [%2][%3]")
                      .arg(core::Clock::dateTimeText(), fields.join(QLatin1Char(' ')), text));
    const std::optional<toletus::Event> event = toletus::decodeBlock(block);
    if (!event)
        return;
    switch (event->kind) {
    case toletus::Event::Kind::FingerprintNotRecognised:
        screen.MostraMensagem(QStringLiteral("DIGITAL NÃO RECONHECIDA"));
        break;
    case toletus::Event::Kind::Fingerprint:
        trace(screen, QStringLiteral("BIOMETRIA %1|%2").arg(fields.at(4), fields.at(2)));
        identifyFingerprint(event->identifier);
        break;
    case toletus::Event::Kind::TypedNumber:
        identifyTypedNumber(event->number);
        break;
    }
}

void ToletusDriver::identifyFingerprint(qint32 identifier)
{
    const QString controle = QString::number(identifier);
    emit statusText(QStringLiteral("Catraca toletus ... biometria {%1}").arg(controle));
    // Identifier 0 only shows the status; nothing is looked up.
    if (identifier != 0)
        decideLater(
            220, [identifier] { return findPerson(identifier, LookUp::ByCard); },
            QStringLiteral("CONTROLE %1 NÃO ENCONTRADO.").arg(controle));
}

void ToletusDriver::identifyTypedNumber(const QString &number)
{
    if (!isNumeric(number))
        return;
    emit statusText(QStringLiteral("Catraca toletus ... senha {%1}").arg(core::maskAllButLast(number, 2)));
    qint64 n = 0;
    // A conversion failure is shown as step 540. A number that converts to 0 is dropped like a
    // failure.
    if (!atStep(540, [&] { n = wholeNumber(number); }) || n == 0)
        return;
    // All but the last two digits are masked in the not-found message too.
    const QString shown = core::maskAllButLast(QString::number(n), 2);
    decideLater(
        550, [n] { return findPerson(n, LookUp::ByCardOrPin); },
        QStringLiteral("CONTROLE %1 OU SENHA %1 NÃO ENCONTRADO.").arg(shown));
}

// After this handler: the look-up, at its step, and the person handed over, or the message that
// nobody was found; a release goes on the connection the block came on. One arriving during a
// decision is only logged: there is no refusal to send.
void ToletusDriver::decideLater(int step, const std::function<QString()> &lookUp, const QString &notFound)
{
    m_handOff.take(
        [this, step, lookUp, notFound, askedOn = m_link.connection()] {
            // The look-up and hand-over run with the link tied to askedOn, the connection the
            // block came on.
            const TcpLink::Asked asked(m_link, askedOn);
            QString person;
            // If the look-up throws, atStep has already shown the failure, so neither a message
            // nor a hand-over follows.
            if (!atStep(step, [&] { person = lookUp(); }))
                return;
            if (person.isEmpty())
                m_parts.screen.MostraMensagem(notFound);
            else
                m_parts.pinBox.handOver(person, this);
        },
        [] {});
}

bool ToletusDriver::atStep(int step, const std::function<void()> &work)
{
    // A thrown std::exception is logged and shown, with the step number as the line, instead of
    // leaving the handler; the caller gets false and stops.
    try {
        work();
        return true;
    } catch (const std::exception &failure) {
        const HandlerError error = HandlerError::of(failure);
        const QString text = QStringLiteral("Erro %1 %2 na linha %3 em TCPToletus.DataArrivel")
                                 .arg(error.number)
                                 .arg(error.description)
                                 .arg(step);
        core::logError(ToletusDataArrival, error.description, error.number);
        emit statusText(text);
        m_parts.screen.MostraMensagem(text);
        return false;
    }
}

// The passage is written only once the command reached the turnstile: it left on a live
// connection within the release bound. One that did not is thrown for the release dispatch to
// log, the connection reset and tried again as after any failure.
void ToletusDriver::release(const devices::ReleaseRequest &request)
{
    handoff::ReleaseContext &context = m_parts.context;
    // A person code already set in the context is kept; the request's code only fills an empty
    // one.
    if (context.codigoPessoaAtual().isEmpty())
        context.setCodigoPessoaAtual(request.personCode);
    const bool entering = request.direction == devices::ReleaseRequest::Direction::Entry;
    const QString command =
        (entering ? turnstiles::key::ToletusEntryCommand : turnstiles::key::ToletusExitCommand).value();
    trace(m_parts.screen, (entering ? QStringLiteral("ENTRADA : ") : QStringLiteral("SAIDA : ")) + command);
    // deliver returns empty text once the bytes have arrived, and otherwise the reason they were
    // lost.
    if (const QString lost = m_link.deliver(handoff::HexToBytes(command), {}, request.personCode); !lost.isEmpty()) {
        const QString failure = request.personCode
                                + (entering ? QStringLiteral(" - entrada") : QStringLiteral(" - saída"))
                                + QStringLiteral(" não chegou à catraca toletus: ") + lost;
        emit statusText(failure);
        // Thrown before the parity file is written, so the person's inside flag stays as it was.
        throw core::StationError(core::ErrorNumber::None, failure);
    }
    emit statusText(request.personCode
                    + (entering ? QStringLiteral(" - liberou entrada") : QStringLiteral(" - liberou saída")));
    handoff::ParityFile::today().setInside(request.personCode, entering);
}

QString ToletusDriver::endpoint() const
{
    // Shows the local port of the attempt, not the turnstile's remote port.
    return QStringLiteral("%1 : %2").arg(m_host).arg(m_localPort);
}

} // namespace turnstiles
