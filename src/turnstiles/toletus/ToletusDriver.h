#pragma once

#include "devices/Device.h"
#include "handoff/DeviceHandOff.h"
#include "turnstiles/TcpLink.h"

#include <QTimer>
#include <functional>

namespace core {
class ConnectionPanel;
class Screen;
} // namespace core
namespace handoff {
class PinBox;
class ReleaseContext;
} // namespace handoff

namespace turnstiles {

class AttemptCounter;

// The Toletus turnstile's port and the first local port of the attempts (the clock's second
// and the offset key are added to it); tests give their own.
struct ToletusPorts
{
    static constexpr quint16 Default = 7878;
    quint16 remote = Default;
    quint16 localBase = Default;
};

// The Toletus biometric turnstile, reached as a TCP client of its configured address from a
// local port that changes with every attempt; the attempts show on its panel PicToletus. Each
// block it sends is handled on its own: a fingerprint identified or a number typed on the
// turnstile is looked up and the person handed over; the turnstile is never answered a denial.
// A release sends the configured entry or exit command, alternating per person and day by the
// day's parity file.
class ToletusDriver : public devices::Device
{
    Q_OBJECT
public:
    static constexpr int AttemptDelayMs = 1000; // TimerToletus
    static constexpr int FailurePauseMs = 2000; // before TimerToletus runs again
    // A block that may still go on is taken as it stands once the socket was quiet this long.
    static constexpr int QuietMs = 50;
    static constexpr qsizetype MaxBlockBytes = 1024;
    // The offset key's range: beyond it no local port is left.
    static constexpr int MaxPortOffset = 65535;

    struct Parts
    {
        handoff::PinBox &pinBox;
        core::Screen &screen;
        handoff::ReleaseContext &context;
        core::ConnectionPanel &panel; // PicToletus
        AttemptCounter &attempts;     // ContaToletus
    };
    explicit ToletusDriver(Parts parts, ToletusPorts ports = {});

    void start() override;
    void stop() override;
    void release(const devices::ReleaseRequest &request) override;

    // One connection attempt.
    void TimerToletus_Timer();

    // TcpToletus's state, as the periodic tick marks it.
    std::optional<SocketMark> markSocket() override { return SocketMark{SocketMark::winsockState(m_link.state())}; }

    TcpLink &link() { return m_link; }
    QTimer &timerToletus() { return m_timerToletus; }
    QTimer &failurePause() { return m_failurePause; }
    QTimer &quietTimer() { return m_quiet; }

private:
    // The turnstile's socket: connected, bytes arrived, failed or closed.
    void TcpToletus_Connect();
    void TcpToletus_DataArrival();
    void TcpToletus_Error(int number, const QString &description);
    void retryAfterPause();
    void takeBlocks(bool quiet);
    void dropBlock(qsizetype size);
    void takeBlock(const QByteArray &block);
    void identifyFingerprint(qint32 identifier);
    void identifyTypedNumber(const QString &number);
    void decideLater(int step, const std::function<QString()> &lookUp, const QString &notFound);
    // Runs one step of a block's handling; a failure is shown with the step's number.
    bool atStep(int step, const std::function<void()> &work);
    QString endpoint() const;

    Parts m_parts;
    ToletusPorts m_ports;
    handoff::DeviceHandOff m_handOff;
    TcpLink m_link;
    QTimer m_timerToletus;
    QTimer m_failurePause;
    QTimer m_quiet;
    QByteArray m_pending; // the start of a block that may still go on
    QString m_host;
    int m_localPort = 0;
    bool m_running = false;
    bool m_failureLogged = false; // since the last connection
};

} // namespace turnstiles
