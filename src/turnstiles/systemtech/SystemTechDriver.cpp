#include "turnstiles/systemtech/SystemTechDriver.h"

#include "core/Clock.h"
#include "core/ModalSeam.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/window/MessageBox.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseContext.h"
#include "turnstiles/PersonLookup.h"
#include "turnstiles/systemtech/SystemTechFrames.h"
#include "turnstiles/systemtech/SystemTechKeys.h"

#include <QInputDialog>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <optional>
#include <stdexcept>

namespace turnstiles {

using systemtech::Incoming;

namespace {

const QString SystemTechDataArrival = QStringLiteral("WinsockSYSTEMTECH_DataArrival");
const QString SemConexao = QStringLiteral("CATRACA SEM CONEXÃO");
const QString Outage = QStringLiteral("SYSTEMTECH: Queda de conexão TCP-IP entre o computador e a catrac.");
const QString OutagePrefix = QStringLiteral("SYSTEMTECH: Queda de conexão");
const QString NaoLocalizada = QStringLiteral("NÃO LOCALIZADA");
constexpr int LongestEnrolmentCode = 10;

// A send the socket refused, with the socket's error code.
class SystemTechSendFailure : public std::runtime_error
{
public:
    SystemTechSendFailure(int number, const QString &description)
        : std::runtime_error(description.toStdString())
        , m_number(number)
    {
    }
    int number() const { return m_number; }

private:
    int m_number;
};

// "number - description" of a failure, as the error messages show it.
QString failureText(const std::exception &failure)
{
    int number = 0;
    if (const auto *database = dynamic_cast<const core::DatabaseError *>(&failure))
        number = database->number();
    else if (const auto *send = dynamic_cast<const SystemTechSendFailure *>(&failure))
        number = send->number();
    return QStringLiteral("%1 - %2").arg(number).arg(QString::fromUtf8(failure.what()));
}

// A PIN as the screen, the display and the status line show it.
QString maskedPin(const QString &pin)
{
    return core::maskAllButLast(pin, 2);
}

} // namespace

SystemTechDriver::SystemTechDriver(Parts parts, Bounds bounds)
    : Device(QStringLiteral("Catraca SystemTech"))
    , m_pinBox(parts.pinBox)
    , m_context(parts.context)
    , m_screen(parts.screen)
    , m_bounds(bounds)
    , m_handOff(parts.pinBox, SystemTechDataArrival, handoff::DeviceHandOff::Answers::InOrder)
{
    for (QTimer *timer : {&m_reconnectTimer, &m_splitFrameTimer})
        timer->setSingleShot(true);
    m_link.connectTimer().setInterval(m_bounds.connectMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &SystemTechDriver::reconnect);
    connect(&m_splitFrameTimer, &QTimer::timeout, this, &SystemTechDriver::dropSplitFrame);
    connect(&m_link, &TcpLink::connected, this, &SystemTechDriver::WinsockSYSTEMTECH_Connect);
    connect(&m_link, &TcpLink::readyRead, this, &SystemTechDriver::WinsockSYSTEMTECH_DataArrival);
    // Queued: the handling shows a message, which lets events run, outside the socket's own signal.
    connect(
        &m_link, &TcpLink::failed, this, [this](int, const QString &reason) { WinsockSYSTEMTECH_Error(reason); },
        Qt::QueuedConnection);
}

void SystemTechDriver::start()
{
    m_stopped = false;
    readSettings();
    setPlace(m_address + QLatin1Char(':') + m_port,
             {&turnstiles::key::SystemTechAddress, &turnstiles::key::SystemTechPort});
    emit statusText(QStringLiteral("Solicitando conexão systemtec ... %1 %2").arg(m_address, m_port));
    connectToTerminal();
}

void SystemTechDriver::stop()
{
    m_stopped = true;
    m_reconnectTimer.stop();
    m_splitFrameTimer.stop();
    m_link.close();
    m_buffer.clear();
    setState(State::Off);
}

void SystemTechDriver::readSettings()
{
    m_address = turnstiles::key::SystemTechAddress.value();
    m_port = turnstiles::key::SystemTechPort.value();
}

void SystemTechDriver::connectToTerminal()
{
    const std::optional<quint16> port =
        portOrFail(turnstiles::key::SystemTechPort, m_port, QStringLiteral("catraca systemtec ") + m_address);
    if (!port)
        return;
    m_buffer.clear();
    setState(State::Connecting);
    m_link.open(m_address, *port);
}

void SystemTechDriver::reconnect()
{
    if (m_stopped)
        return;
    readSettings();
    status(QStringLiteral(" Solicitando conexão ... %1 %2").arg(m_address, m_port));
    connectToTerminal();
}

void SystemTechDriver::WinsockSYSTEMTECH_Connect()
{
    m_outageReported = false;
    setState(State::Online);
    try {
        status(QStringLiteral("Conectado a systemtec."));
        sendFrame(systemtech::HabilitaDigital());
    } catch (const std::exception &) {
        core::MensagemErro(QStringLiteral("Erro na operação WinsockSYSTEMTECH_Connect"));
    }
}

// One reconnection at a time: an error while one waits changes nothing. The outage is shown
// without emptying the PIN box: a PIN typed at the station meanwhile is still decided. It never
// covers what a person is being shown (a refusal, a release that failed): then it goes to the
// status line, and to the screen at a later attempt.
void SystemTechDriver::WinsockSYSTEMTECH_Error(const QString &reason)
{
    if (m_stopped || m_reconnectTimer.isActive())
        return;
    setState(State::Offline);
    if (!std::exchange(m_outageReported, true))
        reportError(reason);
    const QString shown = m_screen.mensagem();
    if (shown.isEmpty() || shown.startsWith(OutagePrefix, Qt::CaseInsensitive))
        m_screen.MostraMensagem(Outage, {}, true, true);
    else
        status(Outage);
    m_reconnectTimer.start(m_bounds.reconnectMs);
}

// Everything waiting is read, also what came before the signal was connected.
void SystemTechDriver::WinsockSYSTEMTECH_DataArrival()
{
    for (QByteArray arrived = m_link.readAll(); !arrived.isEmpty(); arrived = m_link.readAll()) {
        m_buffer += arrived;
        if (!connected()) {
            m_buffer.clear();
            m_splitFrameTimer.stop();
            show(SemConexao);
            return;
        }
        readFrames();
    }
}

// Each frame leaves the buffer before it is dealt with: whatever runs while it is, it is never
// taken a second time.
void SystemTechDriver::readFrames()
{
    bool frameTaken = false;
    for (;;) {
        const systemtech::Cut cut = systemtech::cutFrame(m_buffer);
        if (cut.kind == systemtech::Cut::Kind::Incomplete)
            break;
        const QByteArray taken = m_buffer.left(cut.length);
        m_buffer.remove(0, cut.length);
        frameTaken = true;
        if (!takeCut(cut, taken))
            return;
    }
    if (m_buffer.isEmpty())
        m_splitFrameTimer.stop();
    else if (frameTaken || !m_splitFrameTimer.isActive())
        m_splitFrameTimer.start(m_bounds.splitFrameMs);
}

// False when its handling failed: the rest of the arrival is dropped.
bool SystemTechDriver::takeCut(const systemtech::Cut &cut, const QByteArray &taken)
{
    switch (cut.kind) {
    case systemtech::Cut::Kind::Frame:
        noteMismatch(cut.reason.isEmpty()
                         ? QString()
                         : QStringLiteral("quadro de %1 bytes lido apesar de: %2").arg(taken.size()).arg(cut.reason));
        return handle(taken, systemtech::interpret(taken));
    case systemtech::Cut::Kind::Stray:
        if (const std::optional<Incoming> pin = systemtech::probe(taken))
            return handle(taken, *pin);
        noteMismatch(QStringLiteral("%1 bytes fora de um quadro descartados").arg(taken.size()));
        return true;
    case systemtech::Cut::Kind::Oversized:
        core::logError(SystemTechDataArrival,
                       QStringLiteral("quadro descartado, %1 bytes: %2").arg(taken.size()).arg(cut.reason));
        return true;
    default:
        return true;
    }
}

// A run of frames or bytes that differ from the station's rule is logged once.
void SystemTechDriver::noteMismatch(const QString &what)
{
    if (what.isEmpty())
        m_mismatchLogged = false;
    else if (!std::exchange(m_mismatchLogged, true))
        core::logError(SystemTechDataArrival, what);
}

void SystemTechDriver::dropSplitFrame()
{
    if (m_buffer.isEmpty())
        return;
    core::logError(SystemTechDataArrival,
                   QStringLiteral("quadro incompleto descartado, %1 bytes").arg(m_buffer.size()));
    m_buffer.clear();
}

bool SystemTechDriver::handle(const QByteArray &bytes, const Incoming &incoming)
{
    const bool handled = guarded([&] {
        trace(bytes, incoming);
        act(incoming);
    });
    if (!handled) {
        m_buffer.clear();
        m_splitFrameTimer.stop();
    }
    return handled;
}

// A failure is shown; false when there was one.
bool SystemTechDriver::guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &failure) {
        show(QStringLiteral("Erro: %1 na linha 0").arg(failureText(failure)));
        return false;
    }
}

void SystemTechDriver::trace(const QByteArray &frame, const Incoming &incoming)
{
    const systemtech::Trace lines = systemtech::trace(frame, incoming);
    m_screen.addLogLine(1, core::Clock::dateTimeText() + QStringLiteral(" & ") + lines.text + QStringLiteral("\r\n"));
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(1,
                            core::Clock::dateTimeText() + QStringLiteral(" & ") + lines.dump + QStringLiteral("\r\n"));
}

// An identification is decided once this handler has returned, and released on the connection
// it came on.
void SystemTechDriver::act(const Incoming &incoming)
{
    switch (incoming.kind) {
    case Incoming::Kind::PinProbe:
    case Incoming::Kind::Fingerprint:
    case Incoming::Kind::Pin:
        m_handOff.take(
            [this, incoming, askedOn = m_link.connection()] {
                const TcpLink::Asked asked(m_link, askedOn);
                guarded([&] { identify(incoming); });
            },
            [this] { guarded([this] { denyOnDisplay(QStringLiteral("ACESSO"), QStringLiteral("NEGADO")); }); });
        break;
    case Incoming::Kind::FingerprintReading:
        fingerprintReadingSwitched();
        break;
    case Incoming::Kind::FingerprintShort:
        refuseInOrder([this] { fingerprintRefused(QStringLiteral("DIGITAL NAO RECONHECIDA, TENTE NOVAMENTE")); });
        break;
    case Incoming::Kind::FingerprintUnreadable:
        refuseInOrder([this, identifier = incoming.value] {
            m_context.setMensagemSystemTech({});
            fingerprintRefused(QStringLiteral("DIGITAL NAO RECONHECIDA {%1}, TENTE NOVAMENTE").arg(identifier));
        });
        break;
    case Incoming::Kind::Tag:
        refuseInOrder([this, tag = incoming.value] { refuseTag(tag); });
        break;
    case Incoming::Kind::MasterModeOff:
        status(core::Clock::dateTimeText() + QStringLiteral(" modo master desabilitado."));
        sendFrame(systemtech::HabilitaDigital());
        break;
    case Incoming::Kind::MasterModeOn:
        status(core::Clock::dateTimeText() + QStringLiteral(" modo master habilitado."));
        askEnrolmentCode();
        break;
    case Incoming::Kind::ReleaseAcknowledged:
        ++m_releasesAcknowledged;
        if (m_releaseWaiting)
            status(QStringLiteral("Comando de liberação enviado."));
        status(core::Clock::dateTimeText() + QStringLiteral(" retorno de liberação de catraca."));
        break;
    case Incoming::Kind::DenyAcknowledged:
        status(core::Clock::dateTimeText() + QStringLiteral(" retorno de negação de catraca."));
        break;
    case Incoming::Kind::EnrolmentFinished:
        show(QStringLiteral("Cadastramento encerrado"));
        sendFrame(systemtech::DesabilitaModoMaster());
        break;
    case Incoming::Kind::Dropped:
        break;
    case Incoming::Kind::Unknown:
        m_screen.addLogLine(1, core::Clock::dateTimeText() + QStringLiteral(" comando ? = %1").arg(incoming.command));
        break;
    }
}

// What the terminal read and cannot be identified is refused after the answer still owed to an
// identification it read before, as the terminal takes its answers in order.
void SystemTechDriver::refuseInOrder(const std::function<void()> &refusal)
{
    m_handOff.answerInOrder([this, refusal] { guarded(refusal); });
}

// The display lines are emptied before a fingerprint or PIN frame's look-up, not a probe's.
void SystemTechDriver::identify(const Incoming &incoming)
{
    if (incoming.kind == Incoming::Kind::PinProbe) {
        lookUpPin(incoming.value);
        return;
    }
    m_context.setMensagemSystemTech({});
    if (incoming.kind == Incoming::Kind::Fingerprint)
        lookUpFingerprint(incoming.value);
    else
        lookUpPin(incoming.value);
}

// Off while an enrolment waits for it: master mode follows. On: the terminal is ready.
void SystemTechDriver::fingerprintReadingSwitched()
{
    if (std::exchange(m_cadastroDigital, false)) {
        status(core::Clock::dateTimeText() + QStringLiteral(" digital desabilitada."));
        sendFrame(systemtech::HabilitaModoMaster());
        return;
    }
    status(core::Clock::dateTimeText() + QStringLiteral(" digital habilitada."));
    show(QStringLiteral("Conectado"));
}

void SystemTechDriver::fingerprintRefused(const QString &shown)
{
    show(shown);
    denyOnDisplay(QStringLiteral("DIGITAL NAO RECONHECIDA"), QStringLiteral("TENTE NOVAMENTE"));
}

// The member, else the staff user, whose controle is the terminal's number.
std::optional<SystemTechDriver::Person> SystemTechDriver::findPerson(const QString &controle)
{
    QSqlQuery member =
        core::runQuery(QStringLiteral("SELECT Codigo, Nome FROM alunos WHERE controle = ? LIMIT 1"), {controle});
    if (member.next())
        return Person{personCode(QStringLiteral("A"), member.value(0)), member.value(1).toString(),
                      QStringLiteral("ALUNO")};
    QSqlQuery user = core::runQuery(
        QStringLiteral("SELECT \"código\", Nome FROM \"Usuário\" WHERE controle = ? LIMIT 1"), {controle});
    if (user.next())
        return Person{personCode(QStringLiteral("U"), user.value(0)), user.value(1).toString(),
                      QStringLiteral("USUÁRIO")};
    return std::nullopt;
}

void SystemTechDriver::lookUpFingerprint(const QString &identifier)
{
    status(QStringLiteral("Biometria [%1]").arg(identifier));
    if (const std::optional<Person> person = findPerson(identifier)) {
        handOver(*person);
        return;
    }
    show(QStringLiteral("BIOMETRIA = %1\r\n%2").arg(identifier, NaoLocalizada));
    denyOnDisplay(QStringLiteral("BIOMETRIA = ") + identifier, NaoLocalizada);
}

// The PIN is matched against controle, as the terminal's numbers are.
void SystemTechDriver::lookUpPin(const QString &pin)
{
    status(QStringLiteral("Senha [%1]").arg(maskedPin(pin)));
    if (const std::optional<Person> person = findPerson(pin)) {
        handOver(*person);
        return;
    }
    show(QStringLiteral("SENHA = %1\r\n%2").arg(maskedPin(pin), NaoLocalizada));
    denyOnDisplay(QStringLiteral("SENHA = ") + maskedPin(pin), NaoLocalizada);
}

// No tag is looked up: every one is refused.
void SystemTechDriver::refuseTag(const QString &tag)
{
    show(QStringLiteral("TAG = %1\r\n%2").arg(tag, NaoLocalizada));
    status(QStringLiteral("TAG [%1]").arg(tag));
    denyOnDisplay(QStringLiteral("TAG"), tag, QStringLiteral("NÃO"), QStringLiteral("LOCALIZADA"));
}

// The decision runs to its end inside the hand-off; its release shows these lines on the
// display, its refusal reaches the display through the screen message.
void SystemTechDriver::handOver(const Person &person)
{
    m_context.setMensagemSystemTech({core::upper(person.name), person.kind, QString(), QString()});
    m_pinBox.handOver(person.codigoPessoa, this);
}

// Master mode is on: the code of 1 to 10 digits the terminal enrols the finger under, or
// anything else to give up.
void SystemTechDriver::askEnrolmentCode()
{
    QInputDialog prompt;
    prompt.setWindowTitle(QStringLiteral("Codigo"));
    prompt.setLabelText(QStringLiteral("Informe o codigo para cadastrar"));
    prompt.setInputMode(QInputDialog::TextInput);
    const QString answer = core::execModal(prompt) == QDialog::Accepted ? prompt.textValue().trimmed() : QString();
    if (!core::isDigitsOnly(answer) || answer.size() > LongestEnrolmentCode) {
        show(QStringLiteral("Cadastramento cancelado"));
        sendFrame(systemtech::DesabilitaModoMaster());
        return;
    }
    const QString code = answer.rightJustified(LongestEnrolmentCode, QLatin1Char('0'));
    sendFrame(systemtech::CadastraDigital(code));
    show(QStringLiteral("Cadastramento : ") + code);
}

// Not connected, not written out or not acknowledged within the bound: thrown for the release
// dispatch to log; the connection was reset and is taken up again as after any failure. The
// release is said to be sent once the terminal's acknowledgement came.
void SystemTechDriver::release(const devices::ReleaseRequest &)
{
    QString lost = QStringLiteral("desconectada");
    if (!connected()) {
        show(SemConexao);
    } else {
        const int acknowledged = m_releasesAcknowledged;
        const QScopedValueRollback waiting(m_releaseWaiting, true);
        lost = m_link.deliver(systemtech::EnviaLiberacao(m_context.mensagemSystemTech()) + "\r\n",
                              [&] { return m_releasesAcknowledged > acknowledged; });
        if (lost.isEmpty()) {
            m_handOff.answered();
            return;
        }
    }
    const QString failure = QStringLiteral("liberação não chegou à catraca systemtech: ") + lost;
    status(failure);
    throw core::StationError(core::ErrorNumber::None, failure);
}

bool SystemTechDriver::connected() const
{
    return m_link.isOpen();
}

void SystemTechDriver::send(const QString &text)
{
    sendFrame(systemtech::EnviaNegacao({text, QString(), QString(), QString()}));
}

void SystemTechDriver::CadastrarDigitalFace()
{
    m_cadastroDigital = true;
    try {
        sendFrame(systemtech::DesabilitaDigital());
    } catch (const std::exception &failure) {
        m_screen.MostraMensagem(
            QStringLiteral("Erro: %1 na linha 0 em CadastrarDigitalFace").arg(failureText(failure)));
    }
}

// One write: the frame and its CR LF.
void SystemTechDriver::sendFrame(const QByteArray &frame)
{
    if (!m_link.send(frame + "\r\n"))
        throw SystemTechSendFailure(int(QAbstractSocket::UnknownSocketError),
                                    QStringLiteral("sem conexão com a catraca"));
}

void SystemTechDriver::denyOnDisplay(const QString &line1, const QString &line2, const QString &line3,
                                     const QString &line4)
{
    sendFrame(systemtech::EnviaNegacao({line1, line2, line3, line4}));
}

// The driver's own messages never go back to the display as a deny frame of their own.
void SystemTechDriver::show(const QString &text)
{
    m_screen.MostraMensagem(text, {}, true, false);
}

void SystemTechDriver::status(const QString &text)
{
    emit statusText(text);
}

} // namespace turnstiles
