#include "app/Station.h"

#include "app/StationFamilies.h"
#include "biometrics/intelbras/IntelbrasDriver.h"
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
#include "devices/FingerEnrolment.h"
#include "handoff/HistoryRecord.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

turnstiles::ActuarSensors::Labels sensorLabels(const core::MainWindow &window)
{
    turnstiles::ActuarSensors::Labels labels{};
    static_assert(std::tuple_size_v<turnstiles::ActuarSensors::Labels> == core::MainWindow::SensorLabelCount);
    for (int i = 0; i < int(labels.size()); ++i)
        labels[i] = window.lblSensor(i);
    return labels;
}

} // namespace

Station::Station(handoff::RealTimeBroadcast::Settings broadcastSettings, quint16 commandPort)
    : m_commandPort(commandPort)
{
    buildReleaseParts(std::move(broadcastSettings));
    buildDecision();
    buildBiometrics();
    buildWindowParts();
    buildStartup();
    connectSignals();
    setUpTimers();
}

void Station::buildReleaseParts(handoff::RealTimeBroadcast::Settings broadcastSettings)
{
    m_context = std::make_unique<StationContext>(m_state, m_window);
    m_serialPulse = std::make_unique<handoff::SerialPulse>(
        handoff::SerialTurnstileSettings::read(), handoff::SerialPorts{&m_turnstileLine, &m_keypadLine, &m_actuarLine},
        m_timers, *m_context);
    m_dispatch = std::make_unique<handoff::ReleaseDispatch>(handoff::ReleaseSettings::read(), *m_context, m_window,
                                                            m_timers, *m_serialPulse);
    m_broadcast = std::make_unique<handoff::RealTimeBroadcast>(std::move(broadcastSettings));
    m_idleLine = std::make_unique<handoff::IdleTurnstileLine>(m_serialPulse->settings(), &m_turnstileLine, *m_context);
    m_actuarSensors = std::make_unique<turnstiles::ActuarSensors>(m_actuarLine, m_serialPulse->actuarRelease(),
                                                                  *m_context, sensorLabels(m_window));
    m_accessEnd = std::make_unique<handoff::AccessEnd>(accessEndSteps());
}

void Station::buildDecision()
{
    m_memberWindow = std::make_unique<handoff::MemberInfoWindow>(handoff::MemberInfoWindow::Dependencies{
        m_window, m_snapshot, m_state, [this] { return m_database.PastaFotos(); },
        [this](const QString &stamp, const QString &name, const QString &kind, const QString &photo,
               const QString &situation) { m_broadcast->EnviaCarteirinha(stamp, name, kind, photo, situation); },
        [this] { m_accessEnd->Fecha_Acesso(); },
        [this](int key, const QString &text) { m_pinBox->typeKey(key, text); }});
    m_prescriptionCheck =
        std::make_unique<prescription::PrescriptionCheck>(m_window, m_printConfirmation, m_workoutPrint, &m_window);
    m_fingerprints = std::make_unique<biometrics::Fingerprints>(fingerprintParts());
    m_decision = std::make_unique<DecisionAssembly>(DecisionAssembly::Parts{
        m_window, *m_dispatch, *m_broadcast, m_historyRecord, *m_memberWindow, *m_prescriptionCheck, m_state,
        m_partnerClient, m_dataCenter, *m_fingerprints, m_liveSettings, m_stationState, m_snapshot, m_database});
    m_pinBox =
        std::make_unique<handoff::PinBox>(handoff::PinBox::Controls{m_window.txtSenha(), m_window.picAsteriscos(),
                                                                    m_window.statusLabel(core::Screen::Label::Leitor)},
                                          m_window, [this] { decide(); });
}

void Station::buildBiometrics()
{
    m_biometrics = std::make_unique<BiometricsAssembly>(
        BiometricsAssembly::Parts{*m_fingerprints, m_fingerprintControl, m_engineState, m_window, *m_pinBox, *m_context,
                                  *m_decision, m_database, m_stationState});
}

void Station::buildWindowParts()
{
    m_passoTerminals = std::make_unique<turnstiles::PassoDriver>(turnstiles::PassoDriver::Parts{m_window, *m_pinBox});
    m_registry = std::make_unique<devices::Registry>(m_window);
    m_window.deviceTick().setDevices(m_registry.get());
    m_manualRelease = std::make_unique<handoff::ManualRelease>(*m_dispatch, *m_context, m_window);
    m_lifecycle = std::make_unique<devices::StationLifecycle>(
        m_window, m_devices, *m_registry, m_faceSignal, [this] { m_memberWindow->unload(); },
        [this] { m_dataCenter.stop(); });
    m_toolbar = std::make_unique<devices::FechaToolbar>(
        devices::FechaToolbar::Parts{m_window, *m_manualRelease, m_devices, *m_registry, [this] { m_lifecycle->Form_Unload(); }});
    m_faceToolbar = std::make_unique<biometrics::FaceToolbar>(m_window, m_biometrics->enrolment());
    m_remoteRelease = std::make_unique<handoff::RemoteRelease>(
        *m_manualRelease, *m_context, m_window, m_historyRecord,
        handoff::RemoteRelease::Commands{
            [this] { m_manualRelease->liberarAcesso(); },
            [this](const QString &comando) { m_biometrics->faceCommands().ExecutaComandoFacial(comando); }});
    m_commandListener =
        std::make_unique<handoff::UdpCommandListener>([this](const QByteArray &datagram, const QHostAddress &sender) {
            m_remoteRelease->tcpSockAbre_DataArrival(datagram, sender);
        });
}

void Station::buildStartup()
{
    m_ports = std::make_unique<core::SerialLinePorts>(m_turnstileLine, m_keypadLine, m_cardReaderLine, m_actuarLine);
    m_startupServices = std::make_unique<StationStartupServices>(
        StationStartupServices::Timers{m_cardProgramPoll, m_cardReaderPoll, m_keypadPoll},
        StationStartupServices::Reader{m_biometrics->capture(), m_biometrics->readerControl()}, m_window, *m_actuarSensors, *m_passoTerminals,
        StationStartupServices::OtherUnits{m_dataCenter, *m_fingerprints, m_decision->otherUnits(), &m_window},
        [this] { m_lifecycle->Form_Unload(); }, m_stationState);
    m_clicks = std::make_unique<core::WindowClicks>(m_window, m_devices,
                                                    [this] { m_startupServices->MostraToleranciaCheckin(); });
    m_deviceStartup = std::make_unique<devices::DeviceStartup>(
        m_window, *m_registry, m_devices, *m_startupServices, *m_commandListener, m_commandPort,
        devices::DeviceStartup::Timers{m_remoteReleasePoll, m_facePoll}, m_stationState);
}

void Station::connectSignals()
{
    m_devices.fingerprints = m_fingerprints.get();
    m_devices.checkin = &m_decision->checkinStore();
    m_fingerprints->setEnrolmentSensorSetup([this] { m_biometrics->readerControl().startEnrolmentSensorSetup(); });
    m_dispatch->setReleaseListener(
        [this](const handoff::ReleaseDispatch::Released &released) { m_pinBox->noteRelease(released); });
    m_pinBox->setDecidingQuery([this] { return m_decision->decision().running(); });
    m_workoutPrint.setPrinter(&m_printedSheets);
    QObject::connect(&m_timers.releaseTimeout(), &QTimer::timeout, [this] {
        m_actuarSensors->releaseTimedOut();
        m_accessEnd->Timer2_Timer();
    });
    QObject::connect(&m_window, &core::MainWindow::fechaButtonClicked,
                     [this](int button) { m_toolbar->Fecha_ButtonClick(button); });
    QObject::connect(&m_window, &core::MainWindow::faceButtonClicked,
                     [this](int button) { m_faceToolbar->ToolbarVs1_ButtonClick(button); });
}

void Station::setUpTimers()
{
    const auto setUp = [](QTimer &timer, const char *name, int intervalMs, std::function<void()> tick) {
        timer.setObjectName(QString::fromLatin1(name));
        timer.setInterval(intervalMs);
        QObject::connect(&timer, &QTimer::timeout, std::move(tick));
    };
    setUp(m_remoteReleasePoll, "TimerAbrir", 1000, [this] { m_remoteRelease->TimerAbrir_Timer(); });
    setUp(m_facePoll, "TimerFace", 100, [this] { TimerFace_Timer(); });
    setUp(m_historyRetry, "TimerHistorico", handoff::HistoryRecord::RetryIntervalMs,
          [this] { m_historyRecord.flush(handoff::HistoryRecord::Wait::Brief); });
    setUp(m_cardProgramPoll, "TimerRegistro", 300, [this] {
        if (m_cardProgram)
            m_cardProgram->TimerRegistro_Timer();
    });
    setUp(m_cardReaderPoll, "TimerCartao", 300, [this] {
        if (m_cardReader)
            m_cardReader->TimerCartao_Timer();
    });
    setUp(m_keypadPoll, "TimerTeclado", 100, [this] {
        if (m_keypad)
            m_keypad->TimerTeclado_Timer();
    });
}

QTimer &Station::timer(Timer which)
{
    switch (which) {
    case Timer::ReleaseTimeout:
        return m_timers.releaseTimeout();
    case Timer::PulseEnd:
        return m_timers.timerSimulaRetorno();
    case Timer::RemoteReleasePoll:
        return m_remoteReleasePoll;
    case Timer::FacePoll:
        return m_facePoll;
    case Timer::HistoryRetry:
        return m_historyRetry;
    case Timer::DeviceStartup:
        return m_deviceStartup->timer1();
    case Timer::ReaderWatch:
        return m_biometrics->readerControl().timerVerificaLeitor();
    case Timer::EnrolmentSensorSetup:
        return m_biometrics->readerControl().timerAtiva2();
    case Timer::FingerFound:
        return m_biometrics->capture().timerAchei();
    case Timer::TemplateBufferLoad:
        break;
    }
    return m_fingerprints->timerBufDig();
}

void Station::tick(Timer which)
{
    QMetaObject::invokeMethod(&timer(which), "timeout");
}

Station::~Station()
{
    m_window.deviceTick().setDevices(nullptr);
    m_window.setMessageForwarder(nullptr);
}

bool Station::start()
{
    if (m_devices.fingerprints)
        m_devices.fingerprints->setFingerHandler([this] { m_printConfirmation.set(); });
    m_startup = std::make_unique<core::Startup>(m_window, *m_ports, *m_startupServices, m_timers.releaseTimeout(),
                                                m_snapshot, m_stationState, m_database);
    if (!m_startup->run() || !serialPulseSettingsUsable())
        return false;
    // What a killed run left in the history journal goes in before anything else.
    m_historyRecord.flush();
    m_historyRetry.start();
    const core::StationState &state = m_stationState;
    createReaders();
    buildDevices();
    m_pinBox->configure(state.CartaoModoTeclado, state.EnterAutomatico, m_startupServices->pinClearingMs() / 1000);
    decision::VerificaLimiteDiarioPlano(m_stationState);
    if (!m_deviceStartup->run())
        return false;
    m_lifecycle->arm();
    return true;
}

void Station::plugDevice(handoff::DeviceFamily family, devices::Device &device)
{
    m_registry->plug(family, device);
}

void Station::plugSensors(std::unique_ptr<biometrics::SensorBackend> sensors)
{
    m_fingerprintControl.setSensors(sensors.get());
    m_sensors = std::move(sensors);
}

void Station::plugFingerprintEngine(core::FingerprintEngine *engine)
{
    m_devices.fingerprints = engine;
}

void Station::plugCheckinStore(core::CheckinStore &store)
{
    m_devices.checkin = &store;
}

void Station::plugWorkoutPrinter(prescription::WorkoutPrinter &printer)
{
    m_workoutPrint.setPrinter(&printer);
}

bool Station::serialPulseSettingsUsable()
{
    const QString error = handoff::serialPulseSettingError(m_serialPulse->settings());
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

void Station::createReaders()
{
    const core::StationState &state = m_stationState;
    m_keypad = std::make_unique<handoff::SerialKeypad>(handoff::SerialKeypadSettings::fromStation(state), m_keypadLine,
                                                       *m_pinBox, m_window, *m_context);
    m_cardReader = std::make_unique<handoff::CardReader>(m_cardReaderLine, *m_pinBox, m_window);
    m_dispatch->setCardReader(&m_cardReaderLine);
    m_faceMailbox = std::make_unique<handoff::FaceMailbox>(*m_pinBox, *m_context, m_window, m_database);
    m_cardProgram = std::make_unique<handoff::CardProgramMailbox>(*m_pinBox, m_window, state.ArquivoLogHenry);
    m_serialLine = std::make_unique<turnstiles::SerialTurnstileLine>(m_serialPulse->settings(), state.FinalizarNoRebote,
                                                                     m_turnstileLine, m_timers, *m_context,
                                                                     [this] { m_accessEnd->Fecha_Acesso(); });
}

void Station::buildDevices()
{
    FamilyParts parts{*m_context,
                      m_window,
                      *m_pinBox,
                      *m_actuarSensors,
                      m_window.toletusPanel(),
                      m_contaToletus,
                      m_database,
                      m_stationState.ArquivoLogHenry,
                      {m_window, *m_context, *m_pinBox, m_window.command1(), m_window.lblApenasUsuarios(),
                       [this] { m_lifecycle->Form_Unload(); }, m_database},
                      {m_window.picIntelbras(), m_window.lblStatusIntelbras(), [this] { m_window.picture3()->show(); }},
                      {*m_pinBox, m_window, m_fingerprintControl, m_engineState,
                       [this](const QImage &picture) { showTerminalPicture(picture); },
                       [this] { m_window.picture3()->show(); },
                       [this] { m_window.faceButton(core::MainWindow::ExcluirFaceButton)->setEnabled(true); },
                       m_stationState, m_database}};
    const bool passo = m_stationState.PassoAtivo;
    if (passo)
        m_registry->plug(handoff::DeviceFamily::Passo, *m_passoTerminals);
    m_registry->build(stationFamilies(parts));
    for (const auto &[family, device] : m_registry->devices())
        m_dispatch->plug(family, device);
    plugSystemTech();
    plugEnrolmentDevices();
    joinTecnibraToOtherUnits();
    if (passo)
        m_registry->start(handoff::DeviceFamily::Passo);
}

void Station::joinTecnibraToOtherUnits()
{
    if (!core::startup::numberIn(m_stationState.NumeroIntegracao))
        return;
    if (auto *tecnibra = m_registry->find<turnstiles::TecnibraDriver>())
        tecnibra->setIntegration({m_decision->otherUnits(), m_decision->history(), m_decision->release()});
}

// The SystemTech terminal repeats the screen messages on its display and, once connected,
// shows the face toolbar, whose first button enrols a finger on it.
void Station::plugSystemTech()
{
    devices::Device *systemTech = m_registry->device(handoff::DeviceFamily::SystemTech);
    m_window.setMessageForwarder(m_registry->find<core::MessageForwarder>());
    if (!systemTech)
        return;
    QObject::connect(systemTech, &devices::Device::stateChanged, &m_window, [this](devices::Device::State state) {
        if (state != devices::Device::State::Online)
            return;
        m_window.picture3()->show();
    });
}

void Station::plugEnrolmentDevices()
{
    auto *intelbras = m_registry->find<biometrics::intelbras::IntelbrasDriver>();
    auto *controlId = m_registry->find<biometrics::ControlIdDriver>();
    m_biometrics->enrolment().setDevices({m_registry->find<devices::FingerEnrolment>(),
                             intelbras ? &intelbras->commands() : nullptr,
                             controlId ? &controlId->terminals() : nullptr});
}

// A terminal's fingerprint: drawn in PictureBioControlID and shown in the photo area.
void Station::showTerminalPicture(const QImage &picture)
{
    for (QLabel *label : {m_window.pictureBioControlID(), m_window.img()})
        label->setPixmap(QPixmap::fromImage(picture));
    m_window.img()->show();
    m_window.imgFundo()->show();
}

void Station::decide()
{
    // Until the database is open and the settings are loaded nothing can be decided.
    if (!m_startup || !m_startup->ready()) {
        core::logError(QStringLiteral("TESTA_ACESSO"),
                       QStringLiteral("Identificação recebida antes do fim da inicialização"));
        m_window.txtSenha()->clear();
        return;
    }
    m_decision->decision().TESTA_ACESSO();
}

biometrics::Fingerprints::Parts Station::fingerprintParts()
{
    return {m_fingerprintControl,
            m_engineState,
            m_window,
            [this] { return m_database.PastaBancoDados(); },
            [this] { return !m_window.lblApenasUsuarios()->isHidden(); },
            [this] { m_window.fechaButton(core::MainWindow::AttDigitaisButton)->setEnabled(true); },
            [this](const QImage &picture) { m_window.img()->setPixmap(QPixmap::fromImage(picture)); }};
}

handoff::AccessEnd::Steps Station::accessEndSteps()
{
    handoff::AccessEnd::Steps steps;
    steps.hideBirthdayPicture = [this] { m_window.picAniversario()->hide(); };
    steps.clearPhoto = [this] { m_window.img()->clear(); };
    steps.clearScore = [this] { m_window.lblScore()->clear(); };
    steps.stopReleaseTimers = [this] { m_timers.stopReleaseTimers(); };
    steps.restoreSerialLine = [this] { m_idleLine->restore(); };
    steps.clearPinBox = [this] { m_context->clearPinBox(); };
    steps.closeMemberWindow = [this] { m_memberWindow->unload(); };
    steps.clearMessage = [this] {
        m_window.lblMensagem()->show();
        m_window.lblMensagem()->clear();
    };
    return steps;
}
