#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

class QTimer;

namespace biometrics {
class DataCenter;
} // namespace biometrics
namespace core {
class MainWindow;
class SharedDatabase;
struct StationDevices;
struct StationState;
} // namespace core
namespace devices {
class Registry;
}
namespace handoff {
class FaceProgramSignal;
class PinBox;
} // namespace handoff

class BiometricsAssembly;
class DecisionAssembly;
class ReleaseAssembly;
class StationStartupServices;

// The devices and their start: the PASSO terminals, the registry of the configured families,
// the unload, the title-bar toolbars, the window's clicks, the services as the start-up asks
// them, and the devices' start phase.
class DeviceAssembly
{
public:
    struct Parts
    {
        core::MainWindow &window;
        core::StationDevices &devices;
        handoff::FaceProgramSignal &faceSignal;
        handoff::PinBox &pinBox;
        ReleaseAssembly &release;
        DecisionAssembly &decision;
        BiometricsAssembly &biometrics;
        biometrics::DataCenter &dataCenter;
        QTimer &cardProgramPoll;   // TimerRegistro
        QTimer &cardReaderPoll;    // TimerCartao
        QTimer &keypadPoll;        // TimerTeclado
        QTimer &remoteReleasePoll; // TimerAbrir
        QTimer &facePoll;          // TimerFace
        quint16 commandPort;
        std::function<void()> unloadMemberWindow;
        core::StationState &station;
        core::SharedDatabase &database;
    };

    explicit DeviceAssembly(Parts parts);
    ~DeviceAssembly();
    DeviceAssembly(const DeviceAssembly &) = delete;
    DeviceAssembly &operator=(const DeviceAssembly &) = delete;

    devices::Registry &registry();
    StationStartupServices &startupServices();
    QTimer &timer1();

    // Builds the device of every family that acesso.ini configures, once the start-up has read
    // it, and hands them to the release dispatch and to the parts that use one family's ability.
    void buildFamilies();
    // The devices' start phase; false when it ended the station. The unload is armed after it.
    bool start();

private:
    struct Built;
    std::unique_ptr<Built> m_built;
};
