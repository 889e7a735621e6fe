#pragma once

#include "devices/Device.h"
#include "handoff/DeviceHandOff.h"
#include "turnstiles/MakerLibrary.h"
#include "turnstiles/passo/Ca100.h"

#include <QList>
#include <atomic>
#include <memory>

namespace core {
class Screen;
}
namespace handoff {
class PinBox;
}

namespace turnstiles {

// The PASSO terminals, through their library on the file "Arquivo da biblioteca ca100"
// names. The start-up opens the line (StartCom) and counts the terminals (NTerm); the periodic
// tick polls them (poll): every terminal's reading shows on the status line and the served
// terminal's is handed over once the poll has ended, so that the terminals are read while it
// is decided. Answers go to terminal 0: "S" and the release text, "N" and the
// decision's denial text. Every call runs off the window's thread with a bound.
class PassoDriver : public devices::Device
{
    Q_OBJECT
public:
    static inline const QString DefaultLibrary = QStringLiteral("libca100.so"); // in the program folder
    // The library did not load or did not answer in time.
    static constexpr int NoAnswer = -1;
    // TerminalPassoPendente - 1: the terminal whose readings are handed over.
    static constexpr int ServedTerminal = 0;

    struct Timing
    {
        int boundMs = MakerLibrary::DefaultBoundMs; // of every call
        int closeWaitMs = 1000;                     // EndCom at shutdown
    };

    // What the driver takes of the station.
    struct Parts
    {
        core::Screen &screen;
        handoff::PinBox &pinBox;
    };

    explicit PassoDriver(Parts parts);
    PassoDriver(Parts parts, Timing timing);

    // The start-up's opening of the line, waited for its bound at most: the library's answer,
    // or NoAnswer.
    int StartCom();
    // QtdeTerminaisPasso, waited for its bound at most; 0 when there is no answer.
    int NTerm();

    // The line was opened by the start-up: online, or failed when it is not open.
    void start() override;
    // EndCom, waited for a second at most.
    void stop() override;
    // "S" and the release text to terminal 0.
    void release(const devices::ReleaseRequest &request) override;
    // AvisoAcessoNegado: "N" and the denial text to terminal 0.
    void deny(const devices::ReleaseRequest &request) override;

    // The tick's step: reads every terminal in one call of the worker, shows and hands over the
    // readings, then checks the line (CommError) and restarts it when it failed (TrataErroCom).
    // A tick whose poll is still out skips it.
    void poll() override;

signals:
    // A poll has ended: its readings dealt with and the line checked.
    void pollEnded();

private:
    struct Reading
    {
        int terminal;
        QByteArray text;
    };
    struct Readings
    {
        QList<Reading> readings;
        bool girou = false; // a terminal reported the turn: the poll ends there
    };

    template<typename Result>
    std::optional<Result> waitFor(std::function<Result(const Ca100 &)> call);
    // A call of the poll; the poll is not given again while one is still on the worker, even
    // past its bound.
    template<typename Result>
    void pollCall(std::function<Result(const Ca100 &)> call, std::function<void(std::optional<Result>)> answer);
    void send(const QByteArray &text);
    void readingsArrived(const Readings &readings);
    void MostraCartao(int terminal, const QString &reading);
    void checkLine();
    void TrataErroCom(int erro);
    void endPoll();

    core::Screen &m_screen;
    handoff::PinBox &m_pinBox;
    handoff::DeviceHandOff m_handOff;
    Timing m_timing;
    MakerLibrary m_library;
    std::shared_ptr<const Ca100> m_ca100;
    bool m_open = false;
    int m_terminals = 0;    // QtdeTerminaisPasso
    bool m_pollOut = false; // a poll is under way, on the worker or here
    std::shared_ptr<std::atomic_int> m_pollCallsOnWorker = std::make_shared<std::atomic_int>(0);
};

} // namespace turnstiles
