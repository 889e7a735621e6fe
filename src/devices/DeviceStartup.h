#pragma once

#include <QString>
#include <QTimer>
#include <optional>

namespace core {
class MainWindow;
class StartupServices;
struct StationDevices;
struct StationState;
} // namespace core
namespace handoff {
class UdpCommandListener;
}

namespace devices {

class Registry;

// The second phase of the start-up: the UDP command listener, the remote-release timer, the
// device families' devices in their fixed order, the face program, the check-in store test,
// and Timer1, whose first tick starts the Topdata Inner. Each step runs on its own: one that
// fails is skipped and the next one runs. Only a missing face program ends the station.
class DeviceStartup
{
public:
    static inline const QString FaceProgram = QStringLiteral("Quiveltor.exe");
    static inline const QString FaceArgument = QStringLiteral("{FACE}ACESSO");
    static constexpr int Timer1Ms = 500;

    struct Timers
    {
        QTimer &remoteReleasePoll; // TimerAbrir, the remote releases
        QTimer &facePoll;          // TimerFace, the face program's mailbox
    };

    DeviceStartup(core::MainWindow &window, Registry &registry, core::StationDevices &devices,
                  core::StartupServices &services, handoff::UdpCommandListener &listener, quint16 commandPort,
                  Timers timers, core::StationState &state);

    // False when the station was ended (the face program is missing).
    bool run();

    QTimer &timer1() { return m_timer1; }
    // Blinks the enrolment-reader warning; the first tick starts the Topdata Inner.
    void Timer1_Timer();

    // A port setting as a port number; empty for any other text.
    static std::optional<quint16> portNumber(const QString &setting);

private:
    void openCommandListener();
    void startEnrolmentSensor();
    void startHenry();
    void startToletus();
    bool startFaceProgram();
    void startActuar();
    void startControlId();
    void testCheckinStore();
    void startTupa();
    void startTecnibra();
    void startSystemTech();
    void resetTemplateBuffer();
    void showClassLogValidation();
    void startIntelbras();
    void blinkReaderWarning();
    void startTopdata();

    void showInfo(const QString &text);

    core::MainWindow &m_window;
    Registry &m_registry;
    core::StationDevices &m_devices;
    core::StartupServices &m_services;
    handoff::UdpCommandListener &m_listener;
    quint16 m_commandPort;
    Timers m_timers;
    core::StationState &m_state;
    QTimer m_timer1;
    bool m_topdataStarted = false;
};

} // namespace devices
