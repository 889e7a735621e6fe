#pragma once

#include "handoff/ReleaseTarget.h"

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
// configured device families and the station's own steps among them in their fixed order (the
// table Steps), and Timer1, whose first tick starts the family whose loop runs inside it. Each
// step runs on its own: one that fails is skipped and the next one runs. Only a missing face
// program ends the station. Each family's start does its own part: its status window, its
// settings, its ports.
class DeviceStartup
{
public:
    static inline const QString FaceProgram = QStringLiteral("Quiveltor.exe");
    static inline const QString FaceArgument = QStringLiteral("{FACE}ACESSO");
    static constexpr int Timer1Ms = 500;
    // The family started on Timer1's first tick: its loop runs inside that tick.
    static constexpr handoff::DeviceFamily FirstTickFamily = handoff::DeviceFamily::Topdata;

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
    // Blinks the enrolment-reader warning; the first tick starts the family of FirstTickFamily.
    void Timer1_Timer();

private:
    // One step of the phase: a family's start, or a step of the station's own.
    struct Step
    {
        const char *name;
        std::optional<handoff::DeviceFamily> family;
        void (DeviceStartup::*own)();
    };
    static const Step Steps[];

    void openCommandListener();
    void startRemoteReleasePoll();
    void startEnrolmentSensor();
    void startFaceProgram();
    void testCheckinStore();
    void resetTemplateBuffer();
    void showClassLogValidation();
    void blinkReaderWarning();
    void startFirstTickFamily();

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
    bool m_ended = false;
    bool m_firstTickDone = false;
};

} // namespace devices
