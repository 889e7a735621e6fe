/*
 * A TCP client of a Tecnibra controller that exchanges text lines. start reads the address and
 * port and schedules the first connection attempt on a single-shot timer. A successful connect
 * sends the clock line; each failure reschedules the timer until stop sets m_stopped. Arriving
 * bytes pass through a line buffer, and each line that holds a card is given to a DeviceHandOff.
 * The hand-off either runs the card work or the deny: the card work looks the card up locally and
 * asks the PinBox for a direct decision, otherwise tries the other units' integration, otherwise
 * reports it not found. release sends LinhaTecnibra and only then tells the hand-off the card was
 * answered.
 */
#include "turnstiles/tecnibra/TecnibraDriver.h"

#include "core/Clock.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "core/database/Database.h"
#include "core/database/SharedDatabase.h"
#include "core/log/Errors.h"
#include "decision/OtherUnitAdmission.h"
#include "handoff/PinBox.h"
#include "turnstiles/PersonLookup.h"
#include "turnstiles/tecnibra/TecnibraKeys.h"

#include <stdexcept>

namespace turnstiles {

using core::Screen;
namespace tb = tecnibra;

namespace {

// A send the socket could not take.
class TecnibraSendFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Removes every apostrophe, so "O'Neil" becomes "ONeil" before the name reaches the Tempo label.
QString withoutApostrophes(QString text)
{
    return text.remove(QLatin1Char('\''));
}

// "n controle = {last six}" and what follows it in LblInfoExtra.
QString controle(const QString &card)
{
    // "12345678" gives "12345678 controle = {345678}"; a card shorter than six characters appears
    // whole inside the braces.
    return card + QStringLiteral(" controle = {") + card.right(6) + QStringLiteral("}");
}

} // namespace

TecnibraDriver::TecnibraDriver(Parts parts, TecnibraBounds bounds)
    : Device(QStringLiteral("Catraca Tecnibra"))
    , m_pinBox(parts.pinBox)
    , m_screen(parts.screen)
    , m_database(parts.database)
    , m_bounds(bounds)
    , m_handOff(parts.pinBox, QStringLiteral("WinsockTecnibra_DataArrival"), handoff::DeviceHandOff::Answers::InOrder)
{
    // Each timeout makes exactly one attempt; the next attempt is started only by
    // WinsockTecnibra_Error.
    m_attemptTimer.setSingleShot(true);
    m_link.connectTimer().setInterval(m_bounds.connectMs);
    connect(&m_attemptTimer, &QTimer::timeout, this, &TecnibraDriver::TimerTecnibra_Timer);
    connect(&m_link, &TcpLink::connected, this, &TecnibraDriver::WinsockTecnibra_Connect);
    connect(&m_link, &TcpLink::readyRead, this, &TecnibraDriver::WinsockTecnibra_DataArrival);
    connect(&m_link, &TcpLink::failed, this, &TecnibraDriver::WinsockTecnibra_Error);
}

void TecnibraDriver::start()
{
    m_address = turnstiles::key::TecnibraAddress.value();
    // Without an address, start returns before m_stopped is cleared, so no attempt is ever
    // scheduled.
    if (m_address.isEmpty())
        return;
    m_portText = turnstiles::key::TecnibraPort.value();
    // The place is set before the port is checked, so a bad port is reported against this address
    // and its keys.
    setPlace(m_address + QLatin1Char(':') + m_portText.trimmed(),
             {&turnstiles::key::TecnibraAddress, &turnstiles::key::TecnibraPort});
    const std::optional<quint16> port =
        portOrFail(turnstiles::key::TecnibraPort, m_portText, QStringLiteral("catraca tecnibra ") + m_address);
    if (!port)
        return;
    m_port = *port;
    m_stopped = false;
    setState(State::Offline);
    // The first attempt waits attemptMs rather than running at once.
    m_attemptTimer.start(m_bounds.attemptMs);
}

void TecnibraDriver::stop()
{
    m_stopped = true;
    m_attemptTimer.stop();
    m_link.close();
    setState(State::Off);
}

void TecnibraDriver::TimerTecnibra_Timer()
{
    // A timeout that fires after stop makes no attempt.
    if (m_stopped)
        return;
    // The counter is never reset, so the status shows the running total, for example "#3".
    ++m_attempts;
    emit statusText(QStringLiteral("#%1 Conectando a tecnibra %2 %3, aguarde...")
                        .arg(QString::number(m_attempts), m_address, m_portText));
    setState(State::Connecting);
    m_link.open(m_address, m_port);
}

void TecnibraDriver::WinsockTecnibra_Connect()
{
    // Clearing the flag lets the next outage be reported again.
    m_outageReported = false;
    setState(State::Online);
    const QString line = tb::clockLine(core::Clock::now());
    trace(QStringLiteral("ENVIEI -> ") + line);
    m_link.send(tb::lineBytes(line));
}

// A failed connect, an error or a connection the controller closed: the next attempt follows
// after a pause that blocks nothing.
void TecnibraDriver::WinsockTecnibra_Error(int number, const QString &description)
{
    // An active timer means a retry is already scheduled, so further failure signals for the same
    // outage schedule no second one.
    if (m_stopped || m_attemptTimer.isActive())
        return;
    setState(State::Offline);
    const QString detail =
        QStringLiteral("Falha na conexão com a catraca tecnibra: %1 - %2").arg(number).arg(description.toLower())
        + m_link.lostRelease();
    // Only the first failure of an outage goes to the error log; the status line shows every one.
    if (!std::exchange(m_outageReported, true))
        reportError(detail);
    emit statusText(placed(
        detail + QStringLiteral(" Falha na conexão com a catraca tecnibra, tentando nova conexão em 3 segundos...")));
    m_attemptTimer.start(m_bounds.retryMs);
}

// Everything waiting is read, also what came before the signal was connected; each line leaves
// the buffer before it is dealt with, in the order the lines came.
void TecnibraDriver::WinsockTecnibra_DataArrival()
{
    // readAll is repeated until it returns nothing, so bytes that arrive while lines are being
    // handled are read in the same call.
    for (QByteArray arrived = m_link.readAll(); !arrived.isEmpty(); arrived = m_link.readAll()) {
        const QString stamp = core::Clock::dateTimeText();
        // All lines from one chunk share the stamp taken before the chunk is split.
        const tb::LineBuffer::Taken taken = m_buffer.add(arrived);
        for (const QString &line : taken.lines)
            handleLine(stamp, line);
        if (!taken.dropped.isEmpty())
            reportError(QStringLiteral("%1 caracteres da catraca tecnibra sem um cartão descartados")
                            .arg(taken.dropped.size()));
    }
}

// A card is decided once this handler has returned, and released on the connection it came on.
void TecnibraDriver::handleLine(const QString &stamp, const QString &line)
{
    // The raw line is shown first; it is replaced by the controle text once a card is read.
    m_screen.setLabel(Screen::Label::InfoExtra, stamp + QStringLiteral(" - ") + line);
    trace(stamp + QStringLiteral(" [") + line + QStringLiteral("]"));
    const tb::Reading reading = tb::readLine(line);
    if (reading.kind == tb::Reading::Kind::TooShort) {
        trace(stamp + QStringLiteral(" NAO FIZ NADA para {") + line + QStringLiteral("}"));
        reportError(QStringLiteral("linha da catraca tecnibra com menos de 4 campos descartada {%1}").arg(line));
        return;
    }
    if (reading.kind == tb::Reading::Kind::NoCard) {
        reportError(QStringLiteral("linha da catraca tecnibra sem cartão descartada {%1}").arg(line));
        return;
    }
    m_screen.setLabel(Screen::Label::InfoExtra, controle(reading.card));
    // The first closure handles the card and the second refuses it. stamp, line and the card are
    // captured by value because they run after this handler has returned. askedOn pins the release
    // to the connection the card arrived on.
    m_handOff.take(
        [this, stamp, line, card = reading.card, askedOn = m_link.connection()] {
            const TcpLink::Asked asked(m_link, askedOn);
            guarded(stamp, [&] { handleCard(stamp, line, card); });
        },
                   [this, stamp] {
                       guarded(stamp, [this] { AcessoBloqueado(QStringLiteral("ACESSO"), QStringLiteral("NEGADO")); });
                   });
}

// A failure ends the handling of its line: traced and logged, nothing more is sent for it.
void TecnibraDriver::guarded(const QString &stamp, const std::function<void()> &work)
{
    // Any std::exception ends the work: a StationError contributes its number and any other
    // exception uses 0, so a failed send logs "0 - sem conexão com a catraca tecnibra".
    try {
        work();
    } catch (const std::exception &failure) {
        int number = 0;
        if (const auto *station = dynamic_cast<const core::StationError *>(&failure))
            number = station->number();
        const QString text = QStringLiteral("%1 - %2").arg(number).arg(QString::fromUtf8(failure.what()));
        trace(stamp + QStringLiteral(" ERRO ") + text + QStringLiteral(" na linha 0"));
        reportError(text);
    }
}

void TecnibraDriver::handleCard(const QString &stamp, const QString &line, const QString &card)
{
    trace(stamp + QStringLiteral(" Procurar [") + card.right(6) + QStringLiteral("]"));
    const QString key = tb::localKey(card);
    // An empty result means no local person. A person who is found but not released is refused on
    // the display.
    if (const QString person = findByControle(key); !person.isEmpty()) {
        trace(stamp + QStringLiteral(" ") + person);
        if (m_pinBox.decideDirect(person, this).released)
            return;
        trace(stamp + QStringLiteral(" NAO LIBEROU, ACESSO NEGADO para {") + line + QStringLiteral("}"));
        AcessoBloqueado(QStringLiteral("ACESSO"), QStringLiteral("NEGADO"));
        return;
    }
    if (!lookUpElsewhere(card))
        notFound(stamp, card);
}

// False when there is no integration or no unit knows the card.
bool TecnibraDriver::lookUpElsewhere(const QString &card)
{
    // With no integration configured the card goes straight to notFound.
    if (!m_integration)
        return false;
    m_screen.setLabel(Screen::Label::InfoExtra, controle(card) + QStringLiteral(" procurar na integração..."));
    const std::optional<qint64> key = tb::remoteKey(card);
    if (!key)
        throw std::runtime_error("cartão grande demais para a integração");
    const std::optional<decision::OtherUnitMember> member = m_integration->otherUnits.findByControle(*key);
    if (!member)
        return false;
    // The other unit's student code is shown padded to five digits: "42" gives "00042".
    const QString codaluno = QStringLiteral("%1").arg(member->codaluno.toLongLong(), 5, 10, QLatin1Char('0'));
    const QString nome = withoutApostrophes(member->Nome);
    m_screen.setLabel(Screen::Label::InfoExtra, controle(card) + QStringLiteral(" encontrado na integração."));
    m_screen.setLabel(Screen::Label::Tempo,
                      controle(card)
                          + QStringLiteral(" unidade = %1 aluno = %2 %3\r\n").arg(member->id_Sede, codaluno, nome)
                          + core::Clock::time().toString(QStringLiteral("HH:mm:ss"))
                          + (m_database.SegundoBancoAberto() ? QStringLiteral(" DATA2") : QString()));
    const TecnibraIntegration &integration = *m_integration;
    const decision::OtherUnitAdmission::Outcome outcome =
        decision::OtherUnitAdmission(
            {m_screen, integration.otherUnits, integration.history, integration.release, integration.state},
            {.upperCaseExpiredName = true, .trappingProcedure = {}})
            .admit(decision::OtherUnitPerson::member(*member));
    // Only an expired enrolment sends anything from here. Any other outcome returns true and
    // leaves the answer to OtherUnitAdmission.
    if (outcome == decision::OtherUnitAdmission::Outcome::Expired)
        send(tb::MatriculaVencida);
    return true;
}

void TecnibraDriver::notFound(const QString &stamp, const QString &card)
{
    m_screen.MostraMensagem(QStringLiteral("CONTROLE %1 NÃO ENCONTRADO.").arg(tb::localKey(card)));
    m_screen.setLabel(Screen::Label::InfoExtra, controle(card) + QStringLiteral(" não encontrado."));
    trace(stamp + QStringLiteral(" ENVIEI -> ") + tb::CartaoNaoLocalizado);
    // send throws when the link refuses the bytes, and guarded then logs the failure.
    send(tb::CartaoNaoLocalizado);
}

// One that does not reach is thrown for the release dispatch to log; the connection was reset
// and is tried again as after any failure.
void TecnibraDriver::release(const devices::ReleaseRequest &request)
{
    trace(QStringLiteral("ENVIEI -> ") + tb::LinhaTecnibra);
    // deliver returns an empty text when the line reached the controller.
    if (const QString lost = m_link.deliver(tb::lineBytes(tb::LinhaTecnibra), {}, request.personCode);
        !lost.isEmpty()) {
        const QString failure = QStringLiteral("liberação não chegou à catraca tecnibra: ") + lost;
        emit statusText(failure);
        throw core::StationError(core::ErrorNumber::None, failure);
    }
    // The hand-off hears that the card was answered only after a successful delivery; a failed one
    // throws before this.
    m_handOff.answered();
}

void TecnibraDriver::AcessoBloqueado(const QString &linha1, const QString &linha2)
{
    const QString line = tb::denyLine(linha1, linha2);
    trace(QStringLiteral("ENVIEI -> ") + line);
    send(line);
}

void TecnibraDriver::send(const QString &line)
{
    // The throw makes guarded end the handling of the current line, so nothing else is sent for
    // it.
    if (!m_link.send(tb::lineBytes(line)))
        throw TecnibraSendFailure("sem conexão com a catraca tecnibra");
}

// Rich1, newest first, while it is shown.
void TecnibraDriver::trace(const QString &text)
{
    // Lines are kept only while the log boxes are visible; otherwise they are dropped.
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(1, text);
}

} // namespace turnstiles
