#pragma once

#include <QObject>
#include <functional>

namespace handoff {
class FaceProgramSignal;
}

namespace core {
class MainWindow;
struct StationDevices;
} // namespace core

namespace devices {

class Registry;

// The main window's life after the start-up: its activation and deactivation among the
// station's own windows, and the unload that shuts the station down.
class StationLifecycle : public QObject
{
public:
    StationLifecycle(core::MainWindow &window, core::StationDevices &devices, Registry &registry,
                     handoff::FaceProgramSignal &face, std::function<void()> unloadMemberWindow,
                     std::function<void()> stopDataCenter);

    // From the end of the start-up on the window's activation is followed; a window that is
    // already active gets its first activation now. The template buffer load starts at the
    // first activation or once the window shows, whichever comes first.
    void arm();

    // The window became the active one of the station: "PRONTO", and the first time the
    // template buffer load.
    void Form_Activate();
    // Another window of the station became active: "PARE".
    void Form_Deactivate();
    // Stops the devices (the Topdata loop first), tells the face program "SAIR", finalises
    // the fingerprint engine, unloads formInfo, closes the Topdata port and ends the program.
    // Every step is tried on its own.
    void Form_Unload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startBufferLoad();

    core::MainWindow &m_window;
    core::StationDevices &m_devices;
    Registry &m_registry;
    handoff::FaceProgramSignal &m_face;
    std::function<void()> m_unloadMemberWindow;
    std::function<void()> m_stopDataCenter;
    bool m_armed = false;
    bool m_bufferLoadStarted = false; // BufferDigitaisIniciado
    bool m_awayInOtherProgram = false;
    bool m_unloading = false;
};

} // namespace devices
