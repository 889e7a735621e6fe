/*
 * Builds the station's device side and wires it. DeviceAssembly only forwards to Built, whose
 * members are constructed in declaration order, each taking references to those declared before
 * it. buildFamilies creates the configured families through the registry and plugs each into the
 * release dispatch. It then connects the SystemTech display, the enrolment devices and the
 * Tecnibra integration with the other units. start runs the device start phase and arms the
 * lifecycle's unload only when that phase succeeds.
 */
#include "app/DeviceAssembly.h"

#include "app/BiometricsAssembly.h"
#include "app/DecisionAssembly.h"
#include "app/DecisionServices.h"
#include "app/ReleaseAssembly.h"
#include "app/StationContext.h"
#include "app/StationFamilies.h"
#include "app/StationStartup.h"
#include "biometrics/DataCenter.h"
#include "biometrics/FaceToolbar.h"
#include "biometrics/TerminalEnrolment.h"
#include "core/window/MainWindow.h"
#include "core/MessageForwarder.h"
#include "core/startup/StartupSupport.h"
#include "core/StationState.h"
#include "core/window/WindowClicks.h"
#include "devices/DeviceStartup.h"
#include "devices/FechaToolbar.h"
#include "devices/FingerEnrolment.h"
#include "devices/Registry.h"
#include "devices/StationLifecycle.h"
#include "handoff/ReleaseDispatch.h"
#include "turnstiles/AttemptCounter.h"
#include "turnstiles/passo/PassoDriver.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// Built in the order they need one another.
struct DeviceAssembly::Built
{
    // The parameter is named built so that parts in the initialisers below names the member copy,
    // declared first and therefore ready. The [this] lambdas run only after construction, when
    // every member exists.
    explicit Built(const Parts &built)
        : parts(built)
        , passoTerminals(turnstiles::PassoDriver::Parts{parts.window, parts.pinBox})
        , registry(parts.window)
        , lifecycle(parts.window, parts.devices, registry, parts.faceSignal, parts.unloadMemberWindow,
                    [&dataCenter = parts.dataCenter] { dataCenter.stop(); })
        , toolbar(devices::FechaToolbar::Parts{parts.window, parts.release.manualRelease(), parts.devices, registry,
                                               [this] { lifecycle.Form_Unload(); }})
        , faceToolbar(parts.window, parts.biometrics.enrolment())
        , startupServices(
              StationStartupServices::Timers{parts.cardProgramPoll, parts.cardReaderPoll, parts.keypadPoll},
              StationStartupServices::Reader{parts.biometrics.capture(), parts.biometrics.readerControl()},
              parts.window, parts.release.actuarSensors(), passoTerminals,
              StationStartupServices::OtherUnits{parts.dataCenter, parts.biometrics.fingerprints(),
                                                 parts.decision.otherUnits(), &parts.window},
              [this] { lifecycle.Form_Unload(); }, parts.station)
        , clicks(parts.window, parts.devices, [this] { startupServices.MostraToleranciaCheckin(); })
        , deviceStartup(parts.window, registry, parts.devices, startupServices, parts.release.commandListener(),
                        parts.commandPort, devices::DeviceStartup::Timers{parts.remoteReleasePoll, parts.facePoll},
                        parts.station)
    {
        // The button number passes through unchanged to the toolbar's click handler.
        QObject::connect(&parts.window, &core::MainWindow::fechaButtonClicked,
                         [this](int button) { toolbar.Fecha_ButtonClick(button); });
        QObject::connect(&parts.window, &core::MainWindow::faceButtonClicked,
                         [this](int button) { faceToolbar.ToolbarVs1_ButtonClick(button); });
    }

    void buildFamilies();
    void plugSystemTech();
    void plugEnrolmentDevices();
    void joinTecnibraToOtherUnits();
    void showTerminalPicture(const QImage &picture);

    // Declared first because every initialiser below reads it.
    Parts parts;
    // Default-constructed, and shared with the family parts in buildFamilies.
    turnstiles::AttemptCounter contaToletus;
    turnstiles::PassoDriver passoTerminals; // opened by the start-up, before the other families
    devices::Registry registry;
    devices::StationLifecycle lifecycle;
    devices::FechaToolbar toolbar;
    biometrics::FaceToolbar faceToolbar;
    StationStartupServices startupServices;
    core::WindowClicks clicks;
    devices::DeviceStartup deviceStartup;
};

// The whole device graph is built here in one step.
DeviceAssembly::DeviceAssembly(Parts parts) : m_built(std::make_unique<Built>(parts))
{
}

// Defaulted here, where Built is complete, because std::unique_ptr needs the full type to delete
// it.
DeviceAssembly::~DeviceAssembly() = default;

devices::Registry &DeviceAssembly::registry()
{
    return m_built->registry;
}

StationStartupServices &DeviceAssembly::startupServices()
{
    return m_built->startupServices;
}

QTimer &DeviceAssembly::timer1()
{
    // The timer is owned by the device start phase.
    return m_built->deviceStartup.timer1();
}

void DeviceAssembly::buildFamilies()
{
    m_built->buildFamilies();
}

bool DeviceAssembly::start()
{
    // A failed start phase skips arm, so the unload is never armed.
    if (!m_built->deviceStartup.run())
        return false;
    m_built->lifecycle.arm();
    return true;
}

void DeviceAssembly::Built::buildFamilies()
{
    core::MainWindow &window = parts.window;
    StationContext &context = parts.release.context();
    // The lambdas capture this or the window, so they reach members and widgets when they are
    // called later.
    FamilyParts familyParts{
        context,
        window,
        parts.pinBox,
        parts.release.actuarSensors(),
        window.toletusPanel(),
        contaToletus,
        parts.database,
        parts.station.ArquivoLogHenry,
        {window, context, parts.pinBox, window.command1(), window.lblApenasUsuarios(),
         [this] { lifecycle.Form_Unload(); }, parts.database},
        {window.picIntelbras(), window.lblStatusIntelbras(), [&window] { window.picture3()->show(); }},
        {parts.pinBox, window, parts.biometrics.control(), parts.biometrics.engine(),
         [this](const QImage &picture) { showTerminalPicture(picture); }, [&window] { window.picture3()->show(); },
         [&window] { window.faceButton(core::MainWindow::ExcluirFaceButton)->setEnabled(true); }, parts.station,
         parts.database}};
    // Read once, so plugging and starting the Passo family follow the same setting.
    const bool passo = parts.station.PassoAtivo;
    // The PASSO driver is a member of the assembly, not built by stationFamilies, so it is plugged
    // into the registry by hand.
    if (passo)
        registry.plug(handoff::DeviceFamily::Passo, passoTerminals);
    registry.build(stationFamilies(familyParts));
    // Each device the registry holds is handed to the dispatch under its own family.
    for (const auto &[family, device] : registry.devices())
        parts.release.dispatch().plug(family, device);
    plugSystemTech();
    plugEnrolmentDevices();
    joinTecnibraToOtherUnits();
    // Passo is started only after the dispatch and the other wiring are in place.
    if (passo)
        registry.start(handoff::DeviceFamily::Passo);
}

// A Tecnibra card found nowhere here is looked up in the other units.
void DeviceAssembly::Built::joinTecnibraToOtherUnits()
{
    // Unless core::startup::numberIn accepts NumeroIntegracao, the Tecnibra driver gets no
    // integration with other units.
    if (!core::startup::numberIn(parts.station.NumeroIntegracao))
        return;
    // find returns null when no Tecnibra family is configured, and nothing is joined then.
    if (auto *tecnibra = registry.find<turnstiles::TecnibraDriver>())
        tecnibra->setIntegration({parts.decision.otherUnits(), parts.decision.history(), parts.decision.release(),
                                  parts.decision.state()});
}

// The SystemTech terminal repeats the screen messages on its display and, once connected,
// shows the face toolbar, whose first button enrols a finger on it.
void DeviceAssembly::Built::plugSystemTech()
{
    core::MainWindow &window = parts.window;
    devices::Device *systemTech = registry.device(handoff::DeviceFamily::SystemTech);
    // The forwarder is set before the SystemTech check, so it is set even when there is no
    // SystemTech device.
    window.setMessageForwarder(registry.find<core::MessageForwarder>());
    if (!systemTech)
        return;
    // Only a change to Online shows picture3; other states leave it as it is.
    QObject::connect(systemTech, &devices::Device::stateChanged, &window, [&window](devices::Device::State state) {
        if (state != devices::Device::State::Online)
            return;
        window.picture3()->show();
    });
}

void DeviceAssembly::Built::plugEnrolmentDevices()
{
    // Each driver that is not configured passes nullptr in its slot.
    auto *intelbras = registry.find<biometrics::intelbras::IntelbrasDriver>();
    auto *controlId = registry.find<biometrics::ControlIdDriver>();
    parts.biometrics.enrolment().setDevices({registry.find<devices::FingerEnrolment>(),
                                             intelbras ? &intelbras->commands() : nullptr,
                                             controlId ? &controlId->terminals() : nullptr});
}

// A terminal's fingerprint: drawn in PictureBioControlID and shown in the photo area.
void DeviceAssembly::Built::showTerminalPicture(const QImage &picture)
{
    // The same image is converted and set on both labels.
    for (QLabel *label : {parts.window.pictureBioControlID(), parts.window.img()})
        label->setPixmap(QPixmap::fromImage(picture));
    parts.window.img()->show();
    parts.window.imgFundo()->show();
}
