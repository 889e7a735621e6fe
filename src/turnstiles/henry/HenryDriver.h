#pragma once

#include "devices/Device.h"
#include "handoff/DeviceHandOff.h"
#include "handoff/RawInputLog.h"
#include "turnstiles/TcpLink.h"

#include <QDateTime>
#include <QTimer>

namespace core {
class Screen;
}
namespace handoff {
class PinBox;
}

namespace turnstiles {

namespace henry {
struct Cut;
struct Frame;
struct Reading;
} // namespace henry

// The Henry 8x turnstile controller, reached as a TCP client of its configured address and
// port. Each frame it sends is logged, its number read and the person found handed over; an
// access not released is answered with the deny frame. The release dispatch sends the
// release frame. A frame whose check byte or end differs from the station's rule is read all the
// same, and such a run of frames logged once; one whose rest does not come within its bound is
// read up to its own 0x03, or dropped without one. Answers leave in the order of the frames they
// answer. A lost or refused connection is tried again after a pause.
class HenryDriver : public devices::Device
{
    Q_OBJECT
public:
    static constexpr int ReconnectMs = 2000;
    // How long the start of a frame waits for the rest, counted on the station's clock from the
    // last byte read.
    static constexpr int PartialFrameMs = 2000;

    // What the driver takes of the station.
    struct Parts
    {
        handoff::PinBox &pinBox;
        core::Screen &screen;
        QString logHenryFile; // ArquivoLogHenry, the run's raw-input log
    };

    explicit HenryDriver(Parts parts);

    void start() override;
    void stop() override;
    void release(const devices::ReleaseRequest &request) override;

    TcpLink &link() { return m_link; }
    QTimer &reconnectTimer() { return m_reconnect; }
    QTimer &partialFrameTimer() { return m_partialFrame; }

private:
    void connectToController();
    // The controller's socket: connected, bytes arrived, failed or closed.
    void WinsockHenry_Connect();
    void WinsockHenry_DataArrival();
    void WinsockHenry_Error(int number, const QString &description);
    void take(const henry::Cut &cut);
    void startPartialFrameBound();
    void partialFrameWaited();
    void takeFrame(const henry::Frame &frame);
    void noteMismatch(const QString &mismatch);
    void identify(const henry::Reading &reading);
    void sendDeny();

    handoff::PinBox &m_pinBox;
    core::Screen &m_screen;
    handoff::RawInputLog m_logHenry;
    handoff::DeviceHandOff m_handOff;
    TcpLink m_link;
    QTimer m_reconnect;
    QTimer m_partialFrame;
    QByteArray m_pending; // the start of a frame still arriving
    QDateTime m_partialFrameSince; // when its last byte was read
    QString m_host;
    quint16 m_port = 0;
    bool m_running = false;
    bool m_failureLogged = false;  // since the last connection
    bool m_mismatchLogged = false; // since the last frame as the station would make it
};

} // namespace turnstiles
