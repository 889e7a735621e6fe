/*
 * Drives the Tupã turnstile through its loaded component: start loads the library and arms
 * TimerTupa, whose handler recreates the main object and then runs connectDevice, and
 * connectionAnswered turns the result into a state and, on a refusal or no answer, a retry through
 * m_retry. Each component call runs on m_library's worker as a lambda that captures the shared
 * component, the shared main-object slot and the current index by value, so the worker code reads
 * no driver member. An access request goes from com_OnSolicitarAcesso through findPerson and the
 * PIN box's hand-over to either release or a denial sent by answer. m_stopped, set first by stop,
 * turns later timer ticks, connection answers and component events into no-ops.
 */
#include "turnstiles/tupa/TupaDriver.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseTarget.h"
#include "turnstiles/PersonLookup.h"
#include "turnstiles/tupa/TupaKeys.h"

#include <QDate>
#include <exception>
#include <utility>

namespace turnstiles {

namespace {

constexpr int Tempo = 5; // the answers' display time, as the component takes it
const QString RequestProcedure = QStringLiteral("com_OnSolicitarAcesso");

QString password()
{
    return turnstiles::key::TupaPassword.value();
}

// Fitted to 16 characters on the left, upper case, without accents.
QString fitted(const QString &line)
{
    return core::RemoverAcentos(core::AlinhaTexto(line, 16, core::AlignLeft));
}

// A member's birth date typed as ddmmyy, the years 00 to 29 in this century.
QDate birthDate(const QString &ddmmyy)
{
    // Anything but exactly six digits gives an invalid date. For example "150395" gives yy 95, so
    // 15 March 1995, and "010105" gives 1 January 2005; an impossible day or month also yields an
    // invalid QDate.
    if (ddmmyy.size() != 6 || !core::isDigitsOnly(ddmmyy))
        return {};
    const int yy = ddmmyy.mid(4, 2).toInt();
    return QDate(yy < 30 ? 2000 + yy : 1900 + yy, ddmmyy.mid(2, 2).toInt(), ddmmyy.left(2).toInt());
}

} // namespace

TupaDriver::TupaDriver(Parts parts) : TupaDriver(parts, Timing{})
{
}

// The retry timer reconnects on the same main object, while TimerTupa recreates the component
// first.
TupaDriver::TupaDriver(Parts parts, Timing timing)
    : Device(QStringLiteral("Catraca Tupã"))
    , m_parts(parts)
    , m_timing(timing)
{
    m_library.setBoundMs(m_timing.boundMs);
    m_timerTupa.setObjectName(QStringLiteral("TimerTupa"));
    m_timerTupa.setSingleShot(true);
    connect(&m_timerTupa, &QTimer::timeout, this, &TupaDriver::TimerTupa_Timer);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TupaDriver::connectDevice);
}

TupaDriver::~TupaDriver()
{
    stop();
}

void TupaDriver::start()
{
    // Without a password nothing is loaded, no timer runs and m_stopped stays true, so the driver
    // stays idle.
    if (password().isEmpty())
        return;
    if (!m_library.load(MakerLibrary::fileFromSetting(turnstiles::key::TupaLibrary, DefaultLibrary),
                        Comunicador::functionNames())) {
        setState(State::Failed);
        reportError(m_library.errorString());
        return;
    }
    // The component and the events object exist only after a successful load; stop and answer test
    // m_comunicador for that reason.
    m_comunicador = std::make_shared<const Comunicador>(m_library.functions());
    m_events = std::make_shared<ComunicadorEvents>(
        *this, ComunicadorEvents::Handlers{
                   [this](const QString &n) { com_OnSolicitarAcesso(n); }, [this] { com_OnDesconecta(); },
                   [this](const QString &classe, const QString &mensagem) { com_OnExcecao(classe, mensagem); }});
    m_stopped = false;
    setState(State::Offline);
    m_timerTupa.start(m_timing.timerTupaMs);
}

// The component is released behind the calls under way; its events are not heard any more.
void TupaDriver::stop()
{
    m_stopped = true;
    m_timerTupa.stop();
    m_retry.stop();
    if (m_events)
        m_events->detach();
    if (m_comunicador) {
        // The lambda holds its own copies of the component, the slot and the events object, so
        // they stay alive on the worker even if the driver is gone before the call ends. A second
        // stop finds *com already null and releases nothing.
        const bool released = m_library.runAndWait(
            [comunicador = m_comunicador, com = m_com, events = m_events] {
                if (*com)
                    comunicador->Libera(std::exchange(*com, nullptr));
            },
            m_timing.closeWaitMs);
        // The worker is waited on for closeWaitMs only when the release came back in time;
        // otherwise finish is not kept waiting.
        m_library.finish(released ? m_timing.closeWaitMs : 0);
    }
    setState(State::Off);
}

// A new main object (the one before released) with device "0001" connected to it.
void TupaDriver::TimerTupa_Timer()
{
    if (m_stopped)
        return;
    status(QStringLiteral("Iniciando componente tupã..."));
    setState(State::Connecting);
    // The result is dropped. If Cria gives null, the connectDevice queued next finds *com empty
    // and returns the default Attempt (indice -1), which connectionAnswered reports as Failed.
    m_library.run<bool>(
        [comunicador = m_comunicador, com = m_com, events = m_events] {
            if (*com)
                comunicador->Libera(std::exchange(*com, nullptr));
            *com = comunicador->Cria();
            comunicador->RegistraEventos(*com, &ComunicadorEvents::Callbacks, events.get());
            return *com != nullptr;
        },
        [](std::optional<bool>) {});
    connectDevice();
}

void TupaDriver::connectDevice()
{
    if (m_stopped)
        return;
    const QString senha = password();
    status(QStringLiteral("Procurando catraca tupã {%1} ...").arg(core::maskAllButLast(senha, 0)));
    m_library.run<Attempt>(
        [comunicador = m_comunicador, com = m_com, senha, log = core::programFile(QStringLiteral("Log.txt"))] {
            Attempt attempt;
            if (!*com)
                return attempt;
            comunicador->IniciaLog(*com, log);
            // When Adiciona does not answer 0, the index comes from a lookup of the same number
            // instead. Conecta is called only for a non-negative index, so conecta stays -1
            // otherwise.
            attempt.adiciona = comunicador->Adiciona(*com, DeviceNumber, {}, 0, attempt.indice);
            if (attempt.adiciona != 0)
                attempt.indice = comunicador->LocalizaEquipamento(*com, DeviceNumber);
            if (attempt.indice >= 0)
                attempt.conecta = comunicador->Conecta(*com, attempt.indice, senha);
            return attempt;
        },
        [this](std::optional<Attempt> attempt) { connectionAnswered(attempt); });
}

void TupaDriver::connectionAnswered(std::optional<Attempt> attempt)
{
    if (m_stopped)
        return;
    // No value means the worker did not answer within the bound.
    if (!attempt) {
        setState(State::Offline);
        status(QStringLiteral("Componente tupã sem resposta, nova tentativa.."));
        m_retry.start(m_timing.retryMs);
    } else if (attempt->indice < 0) {
        m_indice = attempt->indice;
        setState(State::Failed);
        const QString text = QStringLiteral("Erro na conexão tupã {%1}").arg(m_indice);
        status(text);
        reportError(text);
    } else if (attempt->conecta == 0) {
        m_indice = attempt->indice;
        setState(State::Online);
        status(QStringLiteral("Status conexão catraca tupã {0 OK} IDX = %1").arg(m_indice));
    } else {
        m_indice = attempt->indice;
        setState(State::Offline);
        status(QStringLiteral("Status conexão catraca tupã {%1 FALHA}, nova tentativa..").arg(attempt->conecta));
        m_retry.start(m_timing.retryMs);
    }
    // Emitted after each of the four outcomes.
    emit attemptEnded();
}

// Every request is answered: a failure here answers the denial.
void TupaDriver::com_OnSolicitarAcesso(const QString &numeroCracha)
{
    if (m_stopped)
        return;
    status(QStringLiteral("Matrícula recebida {%1}").arg(numeroCracha));
    // While the PIN box is still deciding an earlier request, this one is denied at once, so that
    // request keeps the turnstile's pending answer.
    if (m_parts.pinBox.deciding()) {
        core::logError(RequestProcedure, QStringLiteral("Solicitação recusada: outra decisão em andamento"));
        answer(Deny, fitted(QStringLiteral("ACESSO")), fitted(QStringLiteral("NÃO PERMITIDO")));
        return;
    }
    try {
        answerRequest(numeroCracha);
    } catch (const std::exception &failure) {
        core::logError(RequestProcedure, QString::fromLocal8Bit(failure.what()));
        answer(Deny, fitted(QStringLiteral("ACESSO")), fitted(QStringLiteral("NÃO PERMITIDO")));
    }
}

void TupaDriver::answerRequest(QString n)
{
    const QString person = findPerson(n);
    if (person.isEmpty()) {
        // This answer is sent unfitted, with the number as read (after findPerson may have
        // prepended a zero).
        answer(Deny, n, QStringLiteral("Nao encontrado"));
        m_parts.screen.MostraMensagem(QStringLiteral("Matrícula não encontrada\r\n{%1}").arg(n));
        return;
    }
    // A released hand-over has already been answered through release; anything else falls to the
    // denial text.
    if (m_parts.pinBox.handOver(person, this).released)
        return;
    denialAnswer();
}

// By controle, then, when the setting allows it, by birth date; n gets its leading zero then.
QString TupaDriver::findPerson(QString &n) const
{
    const QString person = findByControle(n);
    // The birth-date search runs only when the controle lookup finds nothing and the setting is
    // on.
    if (!person.isEmpty() || !turnstiles::key::TupaBirthDate.on())
        return person;
    // A five-digit entry is taken as a day without its leading zero: "10395" becomes "010395", 1
    // March 1995.
    if (n.size() == 5)
        n.prepend(QLatin1Char('0'));
    const QDate born = birthDate(n);
    if (!born.isValid())
        return {};
    const QVariant codigo = core::queryValue(
        QStringLiteral("SELECT Codigo FROM alunos WHERE date(DataNasc) = ? ORDER BY vctoPlano DESC LIMIT 1"),
        {core::sqlDate(born)});
    // Of the members born that day, the one with the latest vctoPlano wins; its Codigo is padded
    // to five digits, so 42 becomes "A00042".
    return codigo.isValid() ? QStringLiteral("A%1").arg(codigo.toLongLong(), 5, 10, QLatin1Char('0')) : QString();
}

// MensagemCatraca, the kind alone turned into "NÃO AUTORIZADO", fitted and kept.
void TupaDriver::denialAnswer()
{
    handoff::ReleaseContext::DisplayLines lines = m_parts.context.mensagemCatraca();
    static const QStringList kinds = {QStringLiteral("ALUNO"), QStringLiteral("USUARIO"), QStringLiteral("PERSONAL"),
                                      QStringLiteral("USUÁRIO"), QStringLiteral("TERCEIRIZADO")};
    // With both lines empty the generic denial is shown. Otherwise a second line that names only a
    // person's kind, for example " aluno ", is replaced, and any other text is kept.
    if (lines[0].isEmpty() && lines[1].isEmpty())
        lines = {QStringLiteral("ACESSO"), QStringLiteral("NÃO PERMITIDO")};
    else if (kinds.contains(core::upper(lines[1].trimmed())))
        lines[1] = QStringLiteral("NÃO AUTORIZADO");
    for (QString &line : lines)
        line = fitted(line);
    // The fitted lines are written back, so the context holds what the turnstile showed.
    m_parts.context.setMensagemCatraca(lines);
    answer(Deny, lines[0], lines[1]);
}

// Reached once the component answers the call with 0 within the release bound; the call
// does not start on a device that is not connected.
void TupaDriver::release(const devices::ReleaseRequest &request)
{
    if (!m_comunicador || state() != State::Online)
        throw core::StationError(core::ErrorNumber::None,
                                 QStringLiteral("liberação não enviada: catraca tupã desconectada"));
    const QString call = request.manual ? QStringLiteral("LiberaManual") : QStringLiteral("RespondeSolicitacao");
    // command waits for the answer up to the release bound; a call that finishes later only
    // reaches the logging callback with its result.
    const std::optional<int> result = m_library.command<int>(
        [comunicador = m_comunicador, com = m_com, indice = m_indice, lines = request.displayLines,
         manual = request.manual] {
            if (manual)
                return comunicador->LiberaManual(*com, indice, Release, lines[0], lines[1], Tempo);
            return comunicador->RespondeSolicitacao(*com, indice, Release, 0, lines[0], lines[1], Tempo);
        },
        [call](int late) {
            core::logError(QStringLiteral("LiberaAcesso"),
                           QStringLiteral("catraca tupã: %1 respondeu %2 depois do limite de %3 ms; "
                                          "a liberação não foi registrada")
                               .arg(call)
                               .arg(late)
                               .arg(handoff::ReleaseBound::ms()));
        });
    if (!result)
        throw core::StationError(core::ErrorNumber::None,
                                 QStringLiteral("liberação sem resposta: componente tupã não respondeu %1 em %2 ms")
                                     .arg(call)
                                     .arg(handoff::ReleaseBound::ms()));
    if (*result != 0)
        throw core::StationError(
            core::ErrorNumber::None,
            QStringLiteral("liberação recusada: %1 da catraca tupã respondeu %2").arg(call).arg(*result));
}

void TupaDriver::answer(int operacao, const QString &linha1, const QString &linha2)
{
    if (!m_comunicador)
        return;
    // Fire-and-forget: the answer's result is dropped, and nothing is sent before a successful
    // start.
    m_library.run<int>(
        [comunicador = m_comunicador, com = m_com, indice = m_indice, operacao, linha1, linha2] {
            return comunicador->RespondeSolicitacao(*com, indice, operacao, 0, linha1, linha2, Tempo);
        },
        [](std::optional<int>) {});
}

void TupaDriver::com_OnDesconecta()
{
    if (m_stopped)
        return;
    setState(State::Offline);
    status(QStringLiteral("Catraca desconectada, nova tentativa.."));
    // A pending retry is dropped because TimerTupa recreates the main object and connects again.
    m_retry.stop();
    m_timerTupa.start(m_timing.timerTupaMs);
}

void TupaDriver::com_OnExcecao(const QString &classeExcecao, const QString &msgExcecao)
{
    if (!m_stopped)
        status(QStringLiteral("Falha: %1 | %2").arg(classeExcecao, msgExcecao));
}

void TupaDriver::status(const QString &text)
{
    emit statusText(text);
}

} // namespace turnstiles
