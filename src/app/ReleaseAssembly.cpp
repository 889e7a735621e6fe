/*
 * Builds the release side of the station in one heap block and hands out references to its parts.
 * Built's constructor makes each part from the window, serial lines, timers and state passed in
 * Parts, and from parts created above it in Built's field list. Two lambdas capture Built's this
 * to reach later fields: the remote release's own release command calls manualRelease, and the UDP
 * listener forwards each datagram to remoteRelease. The release timeout is wired to tell the
 * Actuar sensors first and then end the access. The accessors only return fields, relying on
 * m_built, which the constructor always sets.
 */
#include "app/ReleaseAssembly.h"

#include "app/StationContext.h"
#include "core/window/MainWindow.h"
#include "handoff/AccessEnd.h"
#include "handoff/HeldLineWatch.h"
#include "handoff/IdleTurnstileLine.h"
#include "handoff/ManualRelease.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/RemoteRelease.h"
#include "handoff/SerialPulse.h"
#include "handoff/UdpCommandListener.h"
#include "turnstiles/actuar/ActuarSensors.h"

#include <QLabel>

namespace {

// Copies the window's sensor labels by index into the array the Actuar sensors take; the
// static_assert stops the build when the array size and the window's sensor label count differ, so
// no index runs past either.
turnstiles::ActuarSensors::Labels sensorLabels(const core::MainWindow &window)
{
    turnstiles::ActuarSensors::Labels labels{};
    static_assert(std::tuple_size_v<turnstiles::ActuarSensors::Labels> == core::MainWindow::SensorLabelCount);
    for (int i = 0; i < int(labels.size()); ++i)
        labels[i] = window.lblSensor(i);
    return labels;
}

// Bundles the end-of-access clean-up as callbacks that capture their targets by reference, so the
// window, timers, idle line and context must outlive the AccessEnd holding them.
handoff::AccessEnd::Steps accessEndSteps(core::MainWindow &window, handoff::ReleaseTimers &timers,
                                         handoff::IdleTurnstileLine &idleLine, StationContext &context,
                                         std::function<void()> closeMemberWindow)
{
    handoff::AccessEnd::Steps steps;
    steps.hideBirthdayPicture = [&window] { window.picAniversario()->hide(); };
    steps.clearPhoto = [&window] { window.img()->clear(); };
    steps.clearScore = [&window] { window.lblScore()->clear(); };
    steps.stopReleaseTimers = [&timers] { timers.stopReleaseTimers(); };
    steps.restoreSerialLine = [&idleLine] { idleLine.restore(); };
    steps.clearPinBox = [&context] { context.clearPinBox(); };
    steps.closeMemberWindow = std::move(closeMemberWindow);
    // The message label is shown again before it is emptied.
    steps.clearMessage = [&window] {
        window.lblMensagem()->show();
        window.lblMensagem()->clear();
    };
    return steps;
}

} // namespace

// Built in the order they need one another.
struct ReleaseAssembly::Built
{
    // Fields are initialised in declaration order, not in the order written here; the list matches
    // it, so each part receives only parts already built, e.g. dispatch takes serialPulse, and
    // idleLine and heldLine read serialPulse's settings.
    explicit Built(Parts &parts)
        : context(parts.state, parts.window)
        , serialPulse(handoff::SerialTurnstileSettings::read(),
                      handoff::SerialPorts{&parts.turnstileLine, &parts.keypadLine, &parts.actuarLine}, parts.timers,
                      context)
        , dispatch(handoff::ReleaseSettings::read(), context, parts.window, parts.timers, serialPulse)
        , broadcast(std::move(parts.broadcastSettings))
        , idleLine(serialPulse.settings(), &parts.turnstileLine, context)
        , heldLine(serialPulse.settings(), parts.turnstileLine, parts.timers)
        , actuarSensors(parts.actuarLine, serialPulse.actuarRelease(), context, sensorLabels(parts.window),
                        parts.window)
        , accessEnd(accessEndSteps(parts.window, parts.timers, idleLine, context, std::move(parts.closeMemberWindow)))
        , manualRelease(dispatch, context, parts.window, parts.turn)
        , remoteRelease(
              manualRelease, context, parts.window, parts.historyRecord, parts.turn,
              handoff::RemoteRelease::Commands{[this] { manualRelease.liberarAcesso(); }, std::move(parts.faceCommand)})
        , commandListener([this](const QByteArray &datagram, const QHostAddress &sender) {
            // Runs for each datagram the listener passes on; remoteRelease is declared before
            // commandListener, so it already exists when the listener is built.
            remoteRelease.tcpSockAbre_DataArrival(datagram, sender);
        })
    {
        // The dispatch receives the access turn after construction rather than through its
        // constructor arguments.
        dispatch.setTurn(parts.turn);
        // On a release timeout the Actuar sensors are told first and the access is ended second;
        // the lambda has no context object, so Qt drops the connection only with the timer.
        QObject::connect(&parts.timers.releaseTimeout(), &QTimer::timeout, [this] {
            actuarSensors.releaseTimedOut();
            accessEnd.Timer2_Timer();
        });
    }

    // Moving a field changes when it is constructed and can hand a later part a reference to one
    // not yet built.
    StationContext context;
    handoff::SerialPulse serialPulse;
    handoff::ReleaseDispatch dispatch;
    handoff::RealTimeBroadcast broadcast;
    handoff::IdleTurnstileLine idleLine;
    handoff::HeldLineWatch heldLine;
    turnstiles::ActuarSensors actuarSensors;
    handoff::AccessEnd accessEnd;
    handoff::ManualRelease manualRelease;
    handoff::RemoteRelease remoteRelease;
    handoff::UdpCommandListener commandListener;
};

// Parts is taken by value and passed as an lvalue, so Built moves the broadcast settings and
// callbacks out of this copy.
ReleaseAssembly::ReleaseAssembly(Parts parts) : m_built(std::make_unique<Built>(parts))
{
}

// Defaulted here, where Built is a complete type, since unique_ptr must see the full type to
// delete it.
ReleaseAssembly::~ReleaseAssembly() = default;

StationContext &ReleaseAssembly::context()
{
    return m_built->context;
}

handoff::SerialPulse &ReleaseAssembly::serialPulse()
{
    return m_built->serialPulse;
}

handoff::ReleaseDispatch &ReleaseAssembly::dispatch()
{
    return m_built->dispatch;
}

handoff::RealTimeBroadcast &ReleaseAssembly::broadcast()
{
    return m_built->broadcast;
}

handoff::HeldLineWatch &ReleaseAssembly::heldLine()
{
    return m_built->heldLine;
}

turnstiles::ActuarSensors &ReleaseAssembly::actuarSensors()
{
    return m_built->actuarSensors;
}

handoff::AccessEnd &ReleaseAssembly::accessEnd()
{
    return m_built->accessEnd;
}

handoff::ManualRelease &ReleaseAssembly::manualRelease()
{
    return m_built->manualRelease;
}

handoff::RemoteRelease &ReleaseAssembly::remoteRelease()
{
    return m_built->remoteRelease;
}

handoff::UdpCommandListener &ReleaseAssembly::commandListener()
{
    return m_built->commandListener;
}
