#include "app/Station.h"

#include "app/StationFamilies.h"
#include "biometrics/controlid/ControlIdImage.h"
#include "biometrics/intelbras/IntelbrasController.h"
#include "core/ConfigStore.h"
#include "core/ErrorLog.h"
#include "core/MessageBox.h"
#include "core/MessageForwarder.h"
#include "core/ProgramExit.h"
#include "core/SettingsSnapshot.h"
#include "core/SharedDatabase.h"
#include "core/StartupSupport.h"
#include "core/StationDevices.h"
#include "core/StationState.h"
#include "decision/AccessLimits.h"
#include "devices/Device.h"
#include "devices/SystemTechEnrolment.h"
#include "handoff/HistoryRecord.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QToolBar>
#include <QLineEdit>

namespace {

turnstiles::ActuarSensors::Labels sensorLabels(const core::MainWindow &window)
{
    turnstiles::ActuarSensors::Labels labels{};
    for (int i = 0; i < int(labels.size()); ++i)
        labels[i] = window.findChild<QLabel *>(QStringLiteral("LblSensor(%1)").arg(i));
    return labels;
}

} // namespace

Station::Station(handoff::RealTimeBroadcast::Settings broadcastSettings, quint16 commandPort)
    : m_context(m_state, m_window)
    , m_serialPulse(handoff::SerialTurnstileSettings::read(), {&m_mscomm1, &m_mscommTeclado, &m_mscommActuar}, m_timers,
                    m_context)
    , m_dispatch(handoff::ReleaseSettings::read(), m_context, m_window, m_timers, m_serialPulse)
    , m_broadcast(std::move(broadcastSettings))
    , m_idleLine(m_serialPulse.settings(), &m_mscomm1, m_context)
    , m_actuarSensors(m_mscommActuar, m_serialPulse.actuarRelease(), m_context, sensorLabels(m_window))
    , m_accessEnd(accessEndSteps())
    , m_memberWindow({m_window, core::settingsSnapshot(), m_state,
                      [] { return core::SharedDatabase::PastaFotos(); },
                      [this](const QString &stamp, const QString &name, const QString &kind, const QString &photo,
                             const QString &situation) { m_broadcast.EnviaCarteirinha(stamp, name, kind, photo, situation); },
                      [this] { m_accessEnd.Fecha_Acesso(); }})
    , m_prescriptionCheck(m_window, m_printConfirmation, m_workoutPrint, &m_window)
    , m_release(m_dispatch)
    , m_realTimeLog(m_broadcast)
    , m_passo(m_dispatch)
    , m_workoutCheck(m_prescriptionCheck, m_state)
    , m_otherUnits(m_dataCenter, m_fingerprints)
    , m_panels(m_window)
    , m_gympass(m_partnerClient, OnlineCheckins::panelOf(m_window, decision::CheckinPartner::Gympass),
                core::stationState())
    , m_totalPass(m_partnerClient, OnlineCheckins::panelOf(m_window, decision::CheckinPartner::TotalPass),
                  core::stationState())
    , m_partners(m_gympass, m_totalPass)
    , m_checkinStore(m_window, &m_window)
    , m_checkinBookings(m_checkinStore)
    , m_services{m_window,  m_release,  m_history, m_realTimeLog,  m_memberWindow, m_passo,
                 m_workoutCheck, m_otherUnits, m_panels, m_partners, m_liveSettings, core::stationState(),
                 core::settingsSnapshot(), &m_checkinBookings}
    , m_decision(m_services, m_state)
    , m_pinBox({m_window.txtSenha(), m_window.picAsteriscos(), m_window.statusLabel(core::Screen::Label::Leitor)}, m_window,
               [this] { decide(); })
    , m_fingerprints(fingerprintParts())
    , m_identification({m_fingerprints, m_fingerprintControl, m_engineState, m_window, m_otherUnits, m_history, m_release,
                        [this](const QString &position) {
                            m_window.setLabel(core::Screen::Label::InfoExtra, position);
                            m_window.statusLabel(core::Screen::Label::InfoExtra)->repaint();
                        }})
    , m_capture({m_fingerprintControl, m_engineState, m_fingerprints, m_identification, m_window, m_pinBox, m_context,
                 m_history, m_release})
    , m_readerControl({m_capture, m_fingerprints, m_engineState, m_window,
                       m_window.findChild<QLabel *>(QStringLiteral("LblAvisoL")),
                       [this](const QString &comando) { m_faceCommands.ExecutaComandoFacial(comando); }})
    , m_passoTerminals(m_window, m_pinBox)
    , m_registry(m_window)
    , m_enrolment(m_window, &m_window)
    , m_faceCommands(m_window, m_enrolment, [this] {
        const auto *facePanel = m_window.findChild<QWidget *>(QStringLiteral("Picture3"));
        return facePanel && !facePanel->isHidden();
    })
    , m_manualRelease(m_dispatch, m_context, m_window)
    , m_toolbar({m_window, m_manualRelease, m_devices, [this] { m_lifecycle.Form_Unload(); }})
    , m_remoteRelease(m_manualRelease, m_context, m_window,
                      {[this] { m_toolbar.Fecha_ButtonClick(1); },
                       [this](const QString &comando) { m_faceCommands.ExecutaComandoFacial(comando); }})
    , m_commandListener([this](const QByteArray &datagram, const QHostAddress &sender) {
        m_remoteRelease.tcpSockAbre_DataArrival(datagram, sender);
    })
    , m_commandPort(commandPort)
    , m_lifecycle(m_window, m_devices, m_registry, m_faceSignal, [this] { m_memberWindow.unload(); },
                  [this] { m_dataCenter.stop(); })
    , m_clicks(m_window, m_devices, [this] { m_startupServices.MostraToleranciaCheckin(); })
    , m_timerAbrir(pollingTimer("TimerAbrir", 1000, [this] { m_remoteRelease.TimerAbrir_Timer(); }))
    , m_timerFace(pollingTimer("TimerFace", 100, [this] { TimerFace_Timer(); }))
    , m_timerHistorico(pollingTimer("TimerHistorico", handoff::HistoryRecord::RetryIntervalMs,
                                    [] { handoff::stationHistory().flush(handoff::HistoryRecord::Wait::Brief); }))
    , m_ports(m_mscomm1, m_mscommTeclado, m_mscommCartao, m_mscommActuar)
    , m_startupServices({pollingTimer("TimerRegistro", 300, [this] { if (m_cardProgram) m_cardProgram->TimerRegistro_Timer(); }),
                         pollingTimer("TimerCartao", 300, [this] { if (m_cardReader) m_cardReader->TimerCartao_Timer(); }),
                         pollingTimer("TimerTeclado", 100, [this] { if (m_keypad) m_keypad->TimerTeclado_Timer(); })},
                        {m_capture, m_readerControl},
                        *m_window.findChild<QLabel *>(QStringLiteral("LblCheckin")), m_actuarSensors, m_passoTerminals,
                        {m_dataCenter, m_fingerprints, m_otherUnits, &m_window},
                        [this] { m_lifecycle.Form_Unload(); })
    , m_deviceStartup(m_window, m_registry, m_devices, m_startupServices, m_commandListener, m_commandPort,
                      {m_timerAbrir, m_timerFace})
{
    m_devices.fingerprints = &m_fingerprints;
    m_devices.checkin = &m_checkinStore;
    m_fingerprints.setEnrolmentSensorSetup([this] { m_readerControl.startEnrolmentSensorSetup(); });
    m_dispatch.setReleaseListener([this](const handoff::ReleaseDispatch::Released &released) {
        m_pinBox.noteRelease(released);
    });
    m_pinBox.setDecidingQuery([this] { return m_decision.running(); });
    m_workoutPrint.setPrinter(&m_printedSheets);
    QObject::connect(&m_timers.timer2(), &QTimer::timeout, [this] {
        m_actuarSensors.releaseTimedOut();
        m_accessEnd.Timer2_Timer();
    });
    QObject::connect(&m_window, &core::MainWindow::fechaButtonClicked,
                     [this](int button) { m_toolbar.Fecha_ButtonClick(button); });
    QObject::connect(&m_window, &core::MainWindow::faceButtonClicked,
                     [this](int button) { ToolbarVs1_ButtonClick(button); });
    // One enrolment at a time: the face toolbar waits while one runs.
    QObject::connect(&m_enrolment, &biometrics::TerminalEnrolment::busyChanged, &m_window, [this](bool busy) {
        if (auto *facePanel = m_window.findChild<QWidget *>(QStringLiteral("Picture3"))) {
            if (auto *faceToolbar = facePanel->findChild<QToolBar *>(QStringLiteral("ToolbarVs1")))
                faceToolbar->setEnabled(!busy);
        }
    });
}

Station::~Station()
{
    m_window.setMessageForwarder(nullptr);
}

bool Station::start()
{
    // What the terminals' images of an earlier run left behind goes first.
    biometrics::controlid::ApagaImagensBiometricas(core::programFolder());
    if (m_devices.fingerprints)
        m_devices.fingerprints->setFingerHandler([this] { m_printConfirmation.set(); });
    m_startup = std::make_unique<core::Startup>(m_window, m_ports, m_startupServices, m_timers.timer2());
    if (!m_startup->run() || !serialPulseSettingsUsable())
        return false;
    // What a killed run left in the history journal goes in before anything else.
    handoff::stationHistory().flush();
    m_timerHistorico.start();
    const core::StationState &state = core::stationState();
    createReaders();
    buildDevices();
    m_pinBox.configure(state.CartaoModoTeclado, state.EnterAutomatico, m_startupServices.pinClearingMs() / 1000);
    decision::VerificaLimiteDiarioPlano(core::stationState());
    if (!m_deviceStartup.run())
        return false;
    m_lifecycle.arm();
    return true;
}

void Station::plugSensors(std::unique_ptr<biometrics::SensorBackend> sensors)
{
    m_fingerprintControl.setSensors(sensors.get());
    m_sensors = std::move(sensors);
}

bool Station::serialPulseSettingsUsable()
{
    const QString error = handoff::serialPulseSettingError(m_serialPulse.settings());
    if (error.isEmpty())
        return true;
    core::MensagemErro(error, handoff::SerialPulseErrorTitle);
    core::endProgram(1);
    return false;
}

// A face the mailbox held is taken by this tick; a word that waited for it goes out now.
void Station::TimerFace_Timer()
{
    if (m_faceMailbox)
        m_faceMailbox->TimerFace_Timer();
    m_faceSignal.deliverHeld();
}

QTimer &Station::pollingTimer(const char *name, int intervalMs, std::function<void()> tick)
{
    auto &timer = m_pollingTimers.emplace_back(std::make_unique<QTimer>());
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    QObject::connect(timer.get(), &QTimer::timeout, std::move(tick));
    return *timer;
}

void Station::createReaders()
{
    const core::StationState &state = core::stationState();
    m_keypad = std::make_unique<handoff::SerialKeypad>(handoff::SerialKeypadSettings::fromStation(state), m_mscommTeclado,
                                                       m_pinBox, m_window, m_context);
    m_cardReader = std::make_unique<handoff::CardReader>(m_mscommCartao, m_pinBox, m_window);
    m_dispatch.setCardReader(&m_mscommCartao);
    m_faceMailbox = std::make_unique<handoff::FaceMailbox>(m_pinBox, m_context, m_window);
    m_cardProgram = std::make_unique<handoff::CardProgramMailbox>(m_pinBox, m_window, state.ArquivoLogHenry);
    m_serialLine = std::make_unique<turnstiles::SerialTurnstileLine>(m_serialPulse.settings(), state.FinalizarNoRebote,
                                                                     m_mscomm1, m_timers, m_context,
                                                                     [this] { m_accessEnd.Fecha_Acesso(); });
}

void Station::buildDevices()
{
    FamilyParts parts{m_context,      m_window,      m_pinBox, m_actuarSensors, m_window.toletusPanel(),
                      m_contaToletus, core::stationState().ArquivoLogHenry,
                      {m_window, m_context, m_pinBox, m_window.findChild<QWidget *>(QStringLiteral("Command1")),
                       m_window.findChild<QLabel *>(QStringLiteral("LblApenasUsuarios")),
                       [this] { m_lifecycle.Form_Unload(); }},
                      m_window.findChild<QWidget *>(QStringLiteral("PicIntelbras")),
                      {m_pinBox, m_window, m_fingerprintControl, m_engineState,
                       [this](const QImage &picture) { showTerminalPicture(picture); },
                       [this] { showPanel(QStringLiteral("Picture3")); },
                       [this] { m_window.faceButton(2)->setEnabled(true); }}};
    const bool passo = core::stationState().PassoAtivo;
    if (passo)
        m_registry.plug(handoff::DeviceFamily::Passo, m_passoTerminals);
    m_registry.build(stationFamilies(parts));
    for (const auto &[family, device] : m_registry.devices())
        m_dispatch.plug(family, device);
    if (auto *topdataInner = dynamic_cast<core::TopdataInner *>(m_registry.device(handoff::DeviceFamily::Topdata)))
        m_devices.topdata = topdataInner;
    plugSystemTech();
    plugEnrolmentDevices();
    joinTecnibraToOtherUnits();
    if (passo)
        m_registry.start(handoff::DeviceFamily::Passo);
    registerTickSteps();
}

void Station::joinTecnibraToOtherUnits()
{
    if (!core::startup::numberIn(core::stationState().NumeroIntegracao))
        return;
    if (auto *tecnibra = dynamic_cast<turnstiles::TecnibraDriver *>(m_registry.device(handoff::DeviceFamily::Tecnibra)))
        tecnibra->setIntegration({m_otherUnits, m_history, m_release});
}

// A family's device whose socket the tick watches implements core::WatchedSocket.
void Station::registerTickSteps()
{
    core::DeviceTick &tick = m_window.deviceTick();
    const auto watched = [this](handoff::DeviceFamily family) {
        return dynamic_cast<core::WatchedSocket *>(m_registry.device(family));
    };
    tick.watchIntelbras(watched(handoff::DeviceFamily::Intelbras));
    tick.watchControlIdListener(watched(handoff::DeviceFamily::ControlId));
    tick.watchToletus(watched(handoff::DeviceFamily::Toletus));
    if (core::stationState().PassoAtivo)
        tick.setPassoPoll([this] { m_passoTerminals.poll(); });
}

// The SystemTech terminal repeats the screen messages on its display and, once connected,
// shows the face toolbar, whose first button enrols a finger on it.
void Station::plugSystemTech()
{
    devices::Device *systemTech = m_registry.device(handoff::DeviceFamily::SystemTech);
    if (auto *forwarder = dynamic_cast<core::MessageForwarder *>(systemTech))
        m_window.setMessageForwarder(forwarder);
    if (!systemTech)
        return;
    QObject::connect(systemTech, &devices::Device::stateChanged, &m_window, [this](devices::Device::State state) {
        if (state != devices::Device::State::Online)
            return;
        if (auto *facePanel = m_window.findChild<QWidget *>(QStringLiteral("Picture3")))
            facePanel->show();
    });
}

void Station::plugEnrolmentDevices()
{
    auto *intelbras =
        dynamic_cast<biometrics::intelbras::IntelbrasController *>(m_registry.device(handoff::DeviceFamily::Intelbras));
    auto *controlId = dynamic_cast<biometrics::ControlIdPushServer *>(m_registry.device(handoff::DeviceFamily::ControlId));
    m_enrolment.setDevices(
        {dynamic_cast<devices::SystemTechEnrolment *>(m_registry.device(handoff::DeviceFamily::SystemTech)),
         intelbras ? &intelbras->commands() : nullptr, controlId ? &controlId->terminals() : nullptr});
}

// A terminal's fingerprint: drawn in PictureBioControlID and shown in the photo area.
void Station::showTerminalPicture(const QImage &picture)
{
    for (const QString &name : {QStringLiteral("PictureBioControlID"), QStringLiteral("Img")}) {
        if (auto *label = m_window.findChild<QLabel *>(name))
            label->setPixmap(QPixmap::fromImage(picture));
    }
    showPanel(QStringLiteral("Img"));
    showPanel(QStringLiteral("ImgFundo"));
}

void Station::showPanel(const QString &name)
{
    if (auto *panel = m_window.findChild<QWidget *>(name))
        panel->show();
}

void Station::ToolbarVs1_ButtonClick(int button)
{
    if (button == 1)
        m_enrolment.CadastrarDigitalFace({});
    else if (button == 2)
        m_enrolment.ExcluirFace({});
}

void Station::decide()
{
    // Until the database is open and the settings are loaded nothing can be decided.
    if (!core::stationReady()) {
        core::logError(QStringLiteral("TESTA_ACESSO"), QStringLiteral("Identificação recebida antes do fim da inicialização"));
        m_window.txtSenha()->clear();
        return;
    }
    m_decision.TESTA_ACESSO();
}

biometrics::Fingerprints::Parts Station::fingerprintParts()
{
    return {m_fingerprintControl,
            m_engineState,
            m_window,
            [] { return core::SharedDatabase::PastaBancoDados(); },
            [this] {
                const auto *staffOnly = m_window.findChild<QWidget *>(QStringLiteral("LblApenasUsuarios"));
                return staffOnly && !staffOnly->isHidden();
            },
            [this] { m_window.fechaButton(3)->setEnabled(true); },
            [this](const QImage &picture) {
                if (auto *img = m_window.findChild<QLabel *>(QStringLiteral("Img")))
                    img->setPixmap(QPixmap::fromImage(picture));
            }};
}

handoff::AccessEnd::Steps Station::accessEndSteps()
{
    handoff::AccessEnd::Steps steps;
    steps.hideBirthdayPicture = [this] {
        if (auto *birthday = m_window.findChild<QWidget *>(QStringLiteral("PicAniversario")))
            birthday->hide();
    };
    steps.clearPhoto = [this] {
        if (auto *photo = m_window.findChild<QLabel *>(QStringLiteral("Img")))
            photo->clear();
    };
    steps.clearScore = [this] {
        if (auto *score = m_window.findChild<QLabel *>(QStringLiteral("LblScore")))
            score->clear();
    };
    steps.stopReleaseTimers = [this] { m_timers.stopReleaseTimers(); };
    steps.restoreSerialLine = [this] { m_idleLine.restore(); };
    steps.clearPinBox = [this] { m_context.clearPinBox(); };
    steps.closeMemberWindow = [this] { m_memberWindow.unload(); };
    steps.clearMessage = [this] {
        m_window.lblMensagem()->show();
        m_window.lblMensagem()->clear();
    };
    return steps;
}
