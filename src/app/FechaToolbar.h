#pragma once

#include <QString>
#include <functional>

namespace core {
class MainWindow;
struct StationDevices;
}
namespace handoff {
class ManualRelease;
}

// The title-bar toolbar Fecha: 1 manual release, 2 save the position, 3 reload the templates,
// 4 the serial ports of this PC, 5 minimise, 6 close.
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
        std::function<void()> unload;  // Form_Unload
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
