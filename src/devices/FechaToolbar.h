#pragma once

#include <QString>
#include <functional>

namespace core {
class MainWindow;
struct StationDevices;
} // namespace core
namespace handoff {
class ManualRelease;
}

namespace devices {

class Registry;

// The title-bar toolbar Fecha and its buttons (core::MainWindow::FechaButton): manual release,
// save the position, reload the templates, the serial ports of this PC, minimise, close.
class FechaToolbar
{
public:
    static inline const QString OfflineCommandMark = QStringLiteral("COMANDO OFFLINE");
    static inline const QString DevicesTitle = QStringLiteral("Gerenciador de dispositivos");

    struct Parts
    {
        core::MainWindow &window;
        handoff::ManualRelease &manualRelease;
        core::StationDevices &devices;
        Registry &registry;
        std::function<void()> unload; // Form_Unload
    };

    explicit FechaToolbar(Parts parts);

    void Fecha_ButtonClick(int button);

    // The text of the device list: one serial port a line, with its device path.
    static QString serialPortList();

private:
    void savePosition();
    void reloadTemplates();
    void showDevices();
    void close();

    Parts m_parts;
};

} // namespace devices
