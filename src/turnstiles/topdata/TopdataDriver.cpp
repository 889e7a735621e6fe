/*
 * Drives a Topdata Inner through EasyInner on a pass loop. Command1_Click checks the configured
 * direction, loads the library and opens the port on its worker, then arms the loop. runPass runs
 * the current state's procedure from the States table. stepEnded lowers m_stepsOut when an
 * asynchronous step ends and runs its continuation. passMayEnd restarts the single-shot pass timer
 * only once no pass and no step is open, so passes never overlap. Failures go through retryRule
 * and countFailure, exceptions end the loop through guarded and loopFailed, and shutDown closes
 * the port.
 */
#include "turnstiles/topdata/TopdataDriver.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/FittedText.h"
#include "core/Screen.h"
#include "turnstiles/topdata/TopdataFrames.h"
#include "turnstiles/topdata/TopdataKeys.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QWidget>
#include <exception>
#include <functional>

namespace turnstiles {

namespace {

// The number an error shows when it has none of its own.

} // namespace

TopdataDriver::TopdataDriver(Parts parts) : TopdataDriver(std::move(parts), Timing{})
{
}

TopdataDriver::TopdataDriver(Parts parts, Timing timing)
    : Device(QStringLiteral("Catraca Topdata"))
    , m_parts(std::move(parts))
    , m_handOff(m_parts.pinBox, QStringLiteral("PASSO_ESTADO_POLLING"))
    , m_timing(timing)
{
    m_library.setBoundMs(m_timing.jobBoundMs);
    // Single-shot: passMayEnd restarts it after each pass, so the gap counts from the end of one
    // pass to the start of the next.
    m_passTimer.setSingleShot(true);
    m_passTimer.setInterval(m_timing.passGapMs);
    connect(&m_passTimer, &QTimer::timeout, this, &TopdataDriver::runPass);
    m_timerPool.setObjectName(QStringLiteral("TimerPOOL"));
    // TimerPOOL only toggles the banner and runs apart from the pass loop.
    m_timerPool.setInterval(TimerPoolMs);
    connect(&m_timerPool, &QTimer::timeout, this, &TopdataDriver::TimerPOOL_Timer);
}

TopdataDriver::~TopdataDriver()
{
    shutDown();
}

void TopdataDriver::start()
{
    Command1_Click();
}

void TopdataDriver::Command1_Click()
{
    if (m_parts.command1)
        m_parts.command1->hide();
    emit statusText(QStringLiteral("Aguarde a configuração do equipamento..."));
    if (m_parts.lblApenasUsuarios) {
        core::setFittedText(*m_parts.lblApenasUsuarios, Banner);
        m_parts.lblApenasUsuarios->show();
    }
    m_timerPool.start();

    m_sentidoLiberacao = turnstiles::key::TopdataDirection.value();
    // Only H, AH and BI pass; anything else fails the driver before the library is loaded.
    if (m_sentidoLiberacao != QLatin1String("H") && m_sentidoLiberacao != QLatin1String("AH")
        && m_sentidoLiberacao != QLatin1String("BI")) {
        m_parts.screen.MostraMensagem(DirectionMessage, {}, true, false);
        setState(State::Failed);
        reportError(DirectionMessage);
        return;
    }

    // A fresh record on each start puts Estado back to Conectar and Tentativas back to 0.
    m_inner = RegistroInner{};
    setState(State::Connecting);
    if (!m_library.load(MakerLibrary::fileFromSetting(turnstiles::key::TopdataLibrary, DefaultLibrary),
                        EasyInner::functionNames())) {
        refuse(m_library.errorString());
        return;
    }
    m_easyInner = std::make_shared<const EasyInner>(m_library.functions());
    // The four calls run in this order on the worker; only AbrirPortaComunicacao's result is
    // returned, and the other three results are dropped.
    call(
        [](const EasyInner &easyInner) {
            easyInner.DefinirTipoConexao(1);
            easyInner.DefinirPadraoCartao(1);
            easyInner.FecharPortaComunicacao();
            return easyInner.AbrirPortaComunicacao(Port);
        },
        [this](quint8 result) {
            if (result != 0)
                refuse(QStringLiteral("a porta %1 não abriu (%2)").arg(Port).arg(result));
            else
                MaquinaEstadosInner();
        });
}

// The Inner cannot be served: said once, no retry.
void TopdataDriver::refuse(const QString &reason)
{
    m_parts.screen.MostraMensagem(CommunicationFailure);
    setState(State::Failed);
    reportError(reason);
}

void TopdataDriver::MaquinaEstadosInner()
{
    // Only sets the flags runPass tests; it runs no pass itself.
    m_pararInner = false;
    m_loopRunning = true;
}

void TopdataDriver::runPass()
{
    // A release answering, or a pass still open, starts the next pass when it ends.
    if (!m_loopRunning || m_passRunning || m_stepsOut > 0)
        return;
    if (m_pararInner) {
        endLoop();
        return;
    }
    // std::exchange reads and clears the request, so one sendOfflineCommand redirects exactly one
    // pass to EnviarConfiguracoesOffline.
    if (std::exchange(m_offlineRequested, false))
        m_inner.Estado = EstadoInner::EnviarConfiguracoesOffline;
    {
        // While the state procedure runs, m_passRunning stays true, so passMayEnd cannot restart
        // the timer in the middle of it; the rollback restores it even if an exception leaves the
        // block.
        const QScopedValueRollback running(m_passRunning, true);
        guarded([this] {
            const int estado = int(m_inner.Estado);
            // An Estado outside the table throws, and guarded turns that into loopFailed with
            // InvalidProcedureCall.
            if (estado < 0 || estado >= StateCount)
                throw std::out_of_range("Estado fora da tabela");
            std::invoke(States[estado], this);
        });
    }
    passMayEnd();
}

void TopdataDriver::stepEnded(const std::function<void()> &next)
{
    --m_stepsOut;
    {
        // The continuation runs like a pass, under the same guard, before the check for whether
        // the pass is over.
        const QScopedValueRollback running(m_passRunning, true);
        guarded(next);
    }
    passMayEnd();
}

void TopdataDriver::passMayEnd()
{
    if (!m_loopRunning || m_passRunning || m_stepsOut > 0)
        return;
    setState(m_inner.Estado == EstadoInner::Conectar || m_inner.Estado == EstadoInner::Reconectar ? State::Connecting
                                                                                                  : State::Online);
    emit loopIdle();
    m_passTimer.start();
}

// After the last pass the port is closed; the Inner is no longer served.
void TopdataDriver::endLoop()
{
    m_loopRunning = false;
    setState(State::Offline);
    // The result of the close is ignored, since the loop has already stopped.
    call([](const EasyInner &easyInner) { return easyInner.FecharPortaComunicacao(); }, [](quint8) {});
}

void TopdataDriver::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const core::DatabaseError &error) {
        loopFailed(error.number(), error.description());
    } catch (const std::exception &error) {
        // Exceptions of other types are not caught here and leave the method.
        loopFailed(InvalidProcedureCall, QString::fromLocal8Bit(error.what()));
    }
}

// The loop is over; the port stays open.
void TopdataDriver::loopFailed(int number, const QString &text)
{
    // Nothing here sets m_loopRunning again except MaquinaEstadosInner, which only a new start
    // reaches.
    m_loopRunning = false;
    m_passTimer.stop();
    // Example: number 5 and text "x" give CommunicationFailure followed by " 5 x".
    const QString message = CommunicationFailure + QStringLiteral(" %1 ").arg(number) + text;
    m_parts.screen.MostraMensagem(message);
    setState(State::Failed);
    reportError(message);
}

void TopdataDriver::stop()
{
    // stop and FecharPortaComunicacao do the same thing: they mark the loop to end and shut down.
    m_pararInner = true;
    shutDown();
}

void TopdataDriver::FecharPortaComunicacao()
{
    m_pararInner = true;
    shutDown();
}

// Closes the port behind the call under way and ends the worker; a second time does nothing.
void TopdataDriver::shutDown()
{
    m_timerPool.stop();
    m_passTimer.stop();
    m_loopRunning = false;
    if (!m_library.isLoaded())
        return;
    // The lambda holds its own copy of the shared pointer, so the EasyInner stays alive on the
    // worker even if runAndWait gives up after closeWaitMs.
    const bool closed =
        m_library.runAndWait([easyInner = m_easyInner] { easyInner->FecharPortaComunicacao(); }, m_timing.closeWaitMs);
    // If the close did not finish in time, the worker is finished without waiting.
    m_library.finish(closed ? m_timing.closeWaitMs : 0);
    setState(State::Off);
}

void TopdataDriver::sendOfflineCommand()
{
    m_offlineRequested = true;
}

void TopdataDriver::TimerPOOL_Timer()
{
    if (!m_parts.lblApenasUsuarios)
        return;
    const QString line = m_parts.screen.label(core::Screen::Label::InfoExtra).toUpper();
    m_parts.lblApenasUsuarios->setVisible(!line.contains(QLatin1String("POLLING")));
}

void TopdataDriver::call(std::function<quint8(const EasyInner &)> work, std::function<void(quint8 result)> answer)
{
    // A job that yields no value answers Failed, so answer always receives a byte.
    job<quint8>(std::move(work),
                [answer = std::move(answer)](std::optional<quint8> result) { answer(result.value_or(Failed)); });
}

void TopdataDriver::status(const QString &suffix)
{
    emit statusText(QStringLiteral("Inner %1").arg(m_inner.Numero) + suffix);
}

void TopdataDriver::succeeded(EstadoInner next)
{
    m_inner.Tentativas = 0;
    m_inner.Estado = next;
}

// The retry rule: the fourth failure in a row, whatever the state, goes to the reconnect state.
void TopdataDriver::countFailure()
{
    // Trace: failures 1 to 3 raise Tentativas to 3 and leave Estado alone; the fourth sees 3, sets
    // Reconectar and makes it 4. A success in between resets the count through succeeded.
    if (m_inner.Tentativas >= 3)
        m_inner.Estado = EstadoInner::Reconectar;
    ++m_inner.Tentativas;
}

void TopdataDriver::retryRule(quint8 result, EstadoInner next)
{
    if (result == 0)
        succeeded(next);
    else
        countFailure();
}

bool TopdataDriver::passed(const QDateTime &since, int seconds) const
{
    // Seconds become milliseconds in 64 bits, so large counts do not overflow int.
    return hasPassed(since, core::Clock::now(), seconds * 1000LL);
}

// An Inner silent for 3 seconds is pinged; the state resumes after the ping.
void TopdataDriver::pingAfterSilence()
{
    if (!passed(m_inner.TempoUltimaComunicacao, 3))
        return;
    // Saved so the ping state can return to it; the time is stamped now, so the next silence
    // counts from this ping.
    m_inner.EstadoSalvo = m_inner.Estado;
    m_inner.Tentativas = 0;
    m_inner.TempoUltimaComunicacao = core::Clock::now();
    m_inner.Estado = EstadoInner::PingOnline;
}

// Asks the Inner's clock, whose values are not used: 0 means it answered.
void TopdataDriver::testaConexaoInner(std::function<void(quint8 result)> answer)
{
    call(
        [numero = m_inner.Numero](const EasyInner &easyInner) {
            int dia = 0, mes = 0, ano = 0, hora = 0, minuto = 0, segundo = 0;
            return easyInner.ReceberRelogio(numero, dia, mes, ano, hora, minuto, segundo);
        },
        std::move(answer));
}

} // namespace turnstiles
