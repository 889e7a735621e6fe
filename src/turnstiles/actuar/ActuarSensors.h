#pragma once

#include "handoff/SerialPortWatch.h"

#include <QString>
#include <QTimer>
#include <array>
#include <optional>

class QLabel;

namespace core {
class Screen;
class SerialLine;
} // namespace core
namespace handoff {
class ReleaseContext;
struct ActuarSerialRelease;
} // namespace handoff

namespace turnstiles {

struct ActuarSensorLines;

// The serial Actuar turnstile's sensor port (MSCommActuar), watched every 100 ms by TimerActuar:
// a release raised RTS, and the two passage sensors on DSR and CTS tell when the person has gone
// through; while no release is under way DTR follows the sensors by the turnstile's mode.
class ActuarSensors
{
public:
    static constexpr int IntervalMs = 100;
    // LblSensor(0) to (3): DSR, CTS, DTR, RTS.
    using Labels = std::array<QLabel *, 4>;

    // screen: the status line that tells the port's loss and return.
    ActuarSensors(core::SerialLine &port, handoff::ActuarSerialRelease &release, handoff::ReleaseContext &context,
                  Labels labels, core::Screen &screen);
    ActuarSensors(const ActuarSensors &) = delete;
    ActuarSensors &operator=(const ActuarSensors &) = delete;

    // Starts the watch once the start-up opened the port. modoActuar: "Modo de funcionamento
    // (0,1,2)"; a mode that is no number is logged and leaves DTR alone. The port is watched for
    // its loss from then on too: a release under way ends with it, and the port is opened again
    // once the device is back.
    void start(const QString &modoActuar);
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    handoff::SerialPortWatch &portWatch() { return m_portWatch; }

    // The sensor poll: reads DSR and CTS, follows a release's passage, sets DTR at rest.
    void TimerActuar_Timer();
    // The release time-out: a release still waiting for its sensors ends (RTS low, PulsoON hidden).
    void releaseTimedOut();

private:
    void showLines(ActuarSensorLines sensors);
    void endRelease();

    core::SerialLine &m_port;
    handoff::ActuarSerialRelease &m_release;
    handoff::ReleaseContext &m_context;
    Labels m_labels;
    std::optional<int> m_mode;
    QTimer m_timer;
    handoff::SerialPortWatch m_portWatch;
};

} // namespace turnstiles
