/*
 * Drives the PASSO terminals through the Ca100 library, and every library call runs on the
 * MakerLibrary worker. StartCom loads the library, builds the shared Ca100 and waits for the line
 * to open. NTerm then stores the terminal count that each poll reads. A poll is a chain of worker
 * calls: it reads every terminal, then CommError, and when that is set it runs EndCom and
 * StartCom. Only endPoll clears m_pollOut and emits pollEnded. m_pollCallsOnWorker counts chained
 * calls still on the worker, so a new poll waits for a late call to leave even after its answer
 * came back empty.
 */
#include "turnstiles/passo/PassoDriver.h"

#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/Screen.h"
#include "core/Windows1252.h"
#include "handoff/DigitMask.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseTarget.h"
#include "turnstiles/passo/PassoFrames.h"
#include "turnstiles/passo/PassoKeys.h"

namespace turnstiles {

namespace {

// A reading that starts with this text stops the terminal loop of the poll, and that reading is
// never shown or handed over.
const QByteArray Girou = QByteArrayLiteral("GIROU");

} // namespace

PassoDriver::PassoDriver(Parts parts) : PassoDriver(parts, Timing{})
{
}

PassoDriver::PassoDriver(Parts parts, Timing timing)
    : Device(QStringLiteral("Catraca PASSO"))
    , m_screen(parts.screen)
    , m_pinBox(parts.pinBox)
    , m_handOff(parts.pinBox, QStringLiteral("MostraCartao"))
    , m_timing(timing)
{
    m_library.setBoundMs(m_timing.boundMs);
}

// Runs the call on the worker and waits for it at most the bound; nothing when the library is
// not loaded or the call did not end in time.
template<typename Result>
std::optional<Result> PassoDriver::waitFor(std::function<Result(const Ca100 &)> call)
{
    if (!m_ca100)
        return std::nullopt;
    // Shared, so the lambda on the worker can still write into it after a call that ran past the
    // bound, once this frame is gone.
    auto result = std::make_shared<std::optional<Result>>();
    const bool ended = m_library.runAndWait(
        [ca100 = m_ca100, call = std::move(call), result] { *result = call(*ca100); }, m_timing.boundMs);
    // A late call gives the caller nothing even if it finishes afterwards.
    return ended ? *result : std::nullopt;
}

int PassoDriver::StartCom()
{
    if (!m_library.load(MakerLibrary::fileFromSetting(turnstiles::key::PassoLibrary, DefaultLibrary),
                        Ca100::functionNames())) {
        core::logError(QStringLiteral("StartCom"), m_library.errorString());
        return NoAnswer;
    }
    // Built before the first call. Every worker lambda copies this pointer, so the Ca100 outlives
    // a call that is still running.
    m_ca100 = std::make_shared<const Ca100>(m_library.functions());
    const std::optional<int> result = waitFor<int>([](const Ca100 &ca100) { return ca100.StartCom(); });
    if (!result)
        core::logError(QStringLiteral("StartCom"), QStringLiteral("a biblioteca ca100 não respondeu a tempo"));
    // Comparing the optional with 0 is true only for an answer of 0. No answer, or 2, 5 or any
    // other code, leaves the line closed, so start() sets Failed.
    m_open = result == 0;
    return result.value_or(NoAnswer);
}

int PassoDriver::NTerm()
{
    // With no answer the count is 0. Each later poll then reads no terminal and goes straight to
    // the line check.
    m_terminals = waitFor<int>([](const Ca100 &ca100) { return ca100.NTerm(); }).value_or(0);
    return m_terminals;
}

void PassoDriver::start()
{
    setState(m_open ? State::Online : State::Failed);
}

void PassoDriver::stop()
{
    // With no Ca100 nothing runs and closed stays false, so finish gets 0.
    const bool closed = m_ca100 && m_library.runAndWait([ca100 = m_ca100] { ca100->EndCom(); }, m_timing.closeWaitMs);
    m_library.finish(closed ? m_timing.closeWaitMs : 0);
    m_open = false;
    setState(State::Off);
}

// Reached once SendToTerm answers 0 within the release bound; nothing is sent on a line that
// is not open.
void PassoDriver::release(const devices::ReleaseRequest &request)
{
    if (!m_ca100 || !m_open)
        throw core::StationError(core::ErrorNumber::None,
                                 QStringLiteral("liberação não enviada: linha dos terminais PASSO fechada"));
    // The second function gets an answer that came only after the release bound. It is only
    // logged, because the caller has already been thrown the no-answer error.
    const std::optional<int> result = m_library.command<int>(
        [ca100 = m_ca100, text = passo::releaseText(request.text)] { return ca100->SendToTerm(0, text); },
        [](int late) {
            core::logError(QStringLiteral("LiberaAcesso"),
                           QStringLiteral("terminal PASSO 0: SendToTerm respondeu %1 depois do limite de %2 ms; "
                                          "a liberação não foi registrada")
                               .arg(late)
                               .arg(handoff::ReleaseBound::ms()));
        });
    if (!result)
        throw core::StationError(
            core::ErrorNumber::None,
            QStringLiteral("liberação sem resposta: a biblioteca ca100 não respondeu SendToTerm em %1 ms")
                .arg(handoff::ReleaseBound::ms()));
    if (*result != 0)
        throw core::StationError(
            core::ErrorNumber::None,
            QStringLiteral("liberação recusada: SendToTerm do terminal PASSO 0 respondeu %1").arg(*result));
}

void PassoDriver::deny(const devices::ReleaseRequest &request)
{
    send(passo::denialText(request.text));
}

// Failures of the library are ignored: its answer is not tested.
void PassoDriver::send(const QByteArray &text)
{
    // Before StartCom has built the Ca100 the text is dropped. Unlike release, this path does not
    // check whether the line is open.
    if (!m_ca100)
        return;
    m_library.run<int>([ca100 = m_ca100, text] { return ca100->SendToTerm(0, text); }, [](std::optional<int>) {});
}

template<typename Result>
void PassoDriver::pollCall(std::function<Result(const Ca100 &)> call, std::function<void(std::optional<Result>)> answer)
{
    // Raised on the caller's thread before the call is queued, so poll sees it at once. The
    // Leaving guard lowers it when the call returns or throws on the worker.
    ++*m_pollCallsOnWorker;
    m_library.run<Result>(
        [ca100 = m_ca100, call = std::move(call), onWorker = m_pollCallsOnWorker] {
            struct Leaving
            {
                std::atomic_int &count;
                ~Leaving() { --count; }
            } leaving{*onWorker};
            return call(*ca100);
        },
        std::move(answer));
}

void PassoDriver::poll()
{
    // A call still on the worker blocks the poll even after endPoll. For example, a read that
    // outlived its bound got an empty answer and ended the poll, but it is still running.
    if (!m_open || m_pollOut || *m_pollCallsOnWorker > 0)
        return;
    m_pollOut = true;
    pollCall<Readings>(
        [terminals = m_terminals](const Ca100 &ca100) {
            Readings read;
            for (int terminal = 0; terminal < terminals; ++terminal) {
                QByteArray reading;
                if (ca100.ReadFromTerm(terminal, reading) <= 0)
                    continue;
                if (reading.startsWith(Girou)) {
                    read.girou = true;
                    // Terminals after the one that reported the turn are not read in this poll,
                    // and the CommError check is skipped.
                    break;
                }
                read.readings.append({terminal, reading});
            }
            return read;
        },
        [this](std::optional<Readings> read) {
            // A read that did not answer in time ends the poll without the line check.
            if (!read) {
                core::logError(QStringLiteral("Timer3_Timer"),
                               QStringLiteral("os terminais PASSO não responderam a tempo"));
                endPoll();
                return;
            }
            readingsArrived(*read);
        });
}

void PassoDriver::readingsArrived(const Readings &read)
{
    for (const Reading &reading : read.readings) {
        const QString text = core::fromWindows1252(reading.text);
        // Each reading overwrites the label, so after a poll it holds the last terminal's reading,
        // masked.
        m_screen.setLabel(core::Screen::Label::InfoExtra, handoff::maskDigits(text));
        MostraCartao(reading.terminal, text);
    }
    if (read.girou)
        endPoll();
    else
        checkLine();
}

// Only the served terminal's reading is decided, after the poll; one that comes while a decision
// is under way is refused at the terminal.
void PassoDriver::MostraCartao(int terminal, const QString &reading)
{
    // Readings of other terminals stop at the status line.
    if (terminal == ServedTerminal)
        m_handOff.take([this, reading] { m_pinBox.handOver(reading, this); }, [this] { send(passo::busyText()); });
}

void PassoDriver::checkLine()
{
    pollCall<int>([](const Ca100 &ca100) { return int(ca100.CommError()); },
                  [this](std::optional<int> erro) {
                      // A CommError call that gave no answer counts as a sound line and ends the
                      // poll.
                      if (erro.value_or(0) != 0)
                          TrataErroCom(*erro);
                      else
                          endPoll();
                  });
}

// The line is closed and opened again; the poll stays out until it is.
void PassoDriver::TrataErroCom(int erro)
{
    core::logError(QStringLiteral("TrataErroCom"), QStringLiteral("falha na comunicação PASSO"), erro);
    // The restart's StartCom answer is not looked at and m_open is left as it was, so the next
    // poll reads and checks the line as before.
    pollCall<int>(
        [](const Ca100 &ca100) {
            ca100.EndCom();
            return ca100.StartCom();
        },
        [this](std::optional<int>) { endPoll(); });
}

void PassoDriver::endPoll()
{
    // Clears only the in-progress gate. A call still on the worker keeps the next poll out through
    // the counter.
    m_pollOut = false;
    emit pollEnded();
}

} // namespace turnstiles
