#include "devices/StationLifecycle.h"

#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "core/ProgramExit.h"
#include "core/settings/SettingKeys.h"
#include "core/StationDevices.h"
#include "devices/DeviceStartup.h"
#include "devices/OfflineOnClose.h"
#include "devices/Registry.h"
#include "handoff/FaceProgramSignal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

namespace devices {

StationLifecycle::StationLifecycle(core::MainWindow &window, core::StationDevices &devices, Registry &registry,
                                   handoff::FaceProgramSignal &face, std::function<void()> unloadMemberWindow,
                                   std::function<void()> stopDataCenter)
    : m_window(window)
    , m_devices(devices)
    , m_registry(registry)
    , m_face(face)
    , m_unloadMemberWindow(std::move(unloadMemberWindow))
    , m_stopDataCenter(std::move(stopDataCenter))
{
    m_window.installEventFilter(this);
}

void StationLifecycle::arm()
{
    m_armed = true;
    if (m_window.isActiveWindow())
        Form_Activate();
    else if (m_window.isVisible())
        startBufferLoad();
}

void StationLifecycle::Form_Activate()
{
    m_face.send(handoff::FaceProgramSignal::Pronto);
    startBufferLoad();
}

// Once, at the first activation or when the window shows: without a window manager nothing
// may ever activate it.
void StationLifecycle::startBufferLoad()
{
    if (m_bufferLoadStarted)
        return;
    m_bufferLoadStarted = true;
    if (m_devices.fingerprints)
        m_devices.fingerprints->startBufferLoad();
}

void StationLifecycle::Form_Deactivate()
{
    m_face.send(handoff::FaceProgramSignal::Pare);
}

void StationLifecycle::Form_Unload()
{
    // A close while the unload yields must not run it a second time.
    if (m_unloading)
        return;
    m_unloading = true;
    core::beginClose(); // every wait from here on draws from the close's one deadline
    core::trapErrors("Form_Unload", "devices", [this] { m_registry.stopAll(); });
    QCoreApplication::processEvents();
    core::trapErrors("Form_Unload", "SAIR", [this] { m_face.sendFinal(); });
    core::trapErrors("Form_Unload", "FinalizeGrFinger", [this] {
        if (m_devices.fingerprints)
            m_devices.fingerprints->FinalizeGrFinger();
    });
    core::trapErrors("Form_Unload", "formInfo", [this] { m_unloadMemberWindow(); });
    core::trapErrors("Form_Unload", "DataCenter", [this] { m_stopDataCenter(); });
    core::trapErrors("Form_Unload", "FecharPortaComunicacao", [this] {
        if (!core::key::TopdataTurnstile.on())
            return;
        QCoreApplication::processEvents();
        if (OfflineOnClose *inner = m_registry.find<OfflineOnClose>())
            inner->FecharPortaComunicacao();
    });
    core::endProgram(0);
}

// Switching to another program and back is no activation of the station: only a window of
// the station taking or handing back the activation counts.
bool StationLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || !m_armed)
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (m_awayInOtherProgram)
            m_awayInOtherProgram = false;
        else
            Form_Activate();
        break;
    case QEvent::WindowDeactivate:
        if (QApplication::activeWindow())
            Form_Deactivate();
        else
            m_awayInOtherProgram = true;
        break;
    case QEvent::Show:
        startBufferLoad();
        break;
    case QEvent::Close:
        Form_Unload();
        break;
    default:
        break;
    }
    return false;
}

} // namespace devices
