#pragma once

#include "handoff/RealTimeBroadcast.h"

#include <functional>
#include <memory>

namespace core {
class AccessTurn;
class MainWindow;
class SerialLine;
} // namespace core
namespace decision {
struct DecisionState;
}
namespace handoff {
class AccessEnd;
class HeldLineWatch;
class HistoryRecord;
class ManualRelease;
class ReleaseDispatch;
class ReleaseTimers;
class RemoteRelease;
class SerialPulse;
class UdpCommandListener;
} // namespace handoff
namespace turnstiles {
class ActuarSensors;
}

class StationContext;

// The release and its end: the access in progress, the serial pulse, the dispatch to the
// devices, the real-time broadcast, the serial turnstile line at rest and its watch, the Actuar
// sensors, the end of an access, and the releases nobody decided (the toolbar's, the release
// file's and the UDP "LIB").
class ReleaseAssembly
{
public:
    struct Parts
    {
        decision::DecisionState &state;
        core::MainWindow &window;
        core::AccessTurn &turn;
        core::SerialLine &turnstileLine; // MSComm1
        core::SerialLine &keypadLine;    // MSCommTeclado
        core::SerialLine &actuarLine;    // MSCommActuar
        handoff::ReleaseTimers &timers;
        handoff::HistoryRecord &historyRecord;
        handoff::RealTimeBroadcast::Settings broadcastSettings;
        std::function<void()> closeMemberWindow;
        std::function<void(const QString &comando)> faceCommand; // ExecutaComandoFacial
    };

    explicit ReleaseAssembly(Parts parts);
    ~ReleaseAssembly();
    ReleaseAssembly(const ReleaseAssembly &) = delete;
    ReleaseAssembly &operator=(const ReleaseAssembly &) = delete;

    StationContext &context();
    handoff::SerialPulse &serialPulse();
    handoff::ReleaseDispatch &dispatch();
    handoff::RealTimeBroadcast &broadcast();
    // Started once the start-up has opened the turnstile's line.
    handoff::HeldLineWatch &heldLine();
    turnstiles::ActuarSensors &actuarSensors();
    handoff::AccessEnd &accessEnd();
    handoff::ManualRelease &manualRelease();
    handoff::RemoteRelease &remoteRelease();
    handoff::UdpCommandListener &commandListener();

private:
    struct Built;
    std::unique_ptr<Built> m_built;
};
