#pragma once

#include "app/BiometricsAssembly.h"
#include "app/DecisionAssembly.h"
#include "app/DecisionServices.h"
#include "app/StationContext.h"
#include "app/StationStartup.h"
#include "biometrics/DataCenter.h"
#include "biometrics/EngineState.h"
#include "biometrics/FaceToolbar.h"
#include "biometrics/FingerprintCapture.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/Fingerprints.h"
#include "biometrics/ReaderControl.h"
#include "biometrics/RemoteFaceCommands.h"
#include "biometrics/SensorBackend.h"
#include "biometrics/TerminalEnrolment.h"
#include "checkin/CheckinSQL.h"
#include "checkin/Gympass.h"
#include "checkin/HttpsClient.h"
#include "checkin/TotalPass.h"
#include "core/MainWindow.h"
#include "core/SerialPortLine.h"
#include "core/SettingsSnapshot.h"
#include "core/SharedDatabase.h"
#include "core/Startup.h"
#include "core/StationDevices.h"
#include "core/StationPorts.h"
#include "core/StationState.h"
#include "core/WindowClicks.h"
#include "decision/AccessDecision.h"
#include "decision/DecisionState.h"
#include "decision/Settings.h"
#include "devices/DeviceStartup.h"
#include "devices/FechaToolbar.h"
#include "devices/Registry.h"
#include "devices/StationLifecycle.h"
#include "handoff/AccessEnd.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/CardReader.h"
#include "handoff/FaceMailbox.h"
#include "handoff/FaceProgramSignal.h"
#include "handoff/HistoryRecord.h"
#include "handoff/IdleTurnstileLine.h"
#include "handoff/ManualRelease.h"
#include "handoff/MemberWindow.h"
#include "handoff/PinBox.h"
#include "handoff/RealTimeBroadcast.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/RemoteRelease.h"
#include "handoff/SerialKeypad.h"
#include "handoff/SerialPulse.h"
#include "handoff/UdpCommandListener.h"
#include "prescription/PrescriptionCheck.h"
#include "prescription/PrintConfirmation.h"
#include "prescription/PrintedSheets.h"
#include "prescription/WorkoutPrint.h"
#include "turnstiles/AttemptCounter.h"
#include "turnstiles/actuar/ActuarSensors.h"
#include "turnstiles/passo/PassoDriver.h"
#include "turnstiles/serial/SerialTurnstileLine.h"

#include <QTimer>
#include <memory>

// The station put together: the main window, the access decision, and the hand-off,
// release, history and broadcast parts wired to one another. Settings are read from the
// program folder's "acesso.ini" when it is built. start() builds the device of every family
// that acesso.ini configures; a device plugged before takes its family's place. Tests drive it
// through the window, the plug points and the timers; StationProbe looks at its inner parts.
//
// The parts are built one after the other in the constructor's body, each from the parts
// built before it, so the order of the members does not decide what is built first; they are
// declared in the same order so that they are taken down in the reverse one. The decision with
// the services it calls (DecisionAssembly) and the fingerprint reader's parts
// (BiometricsAssembly) are built as one piece each.
class Station
{
public:
    explicit Station(
        handoff::RealTimeBroadcast::Settings broadcastSettings = handoff::RealTimeBroadcast::Settings::fromStation(),
        quint16 commandPort = handoff::UdpCommandListener::DefaultPort);
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    // Runs the start-up; false when it ended the program. The station keeps the start-up
    // (and its single-instance lock) for the whole run.
    bool start();

    core::MainWindow &window() { return m_window; }

    // What takes the place of the station's own parts; plugged before start().
    // A family's device built elsewhere, not owned here.
    void plugDevice(handoff::DeviceFamily family, devices::Device &device);
    // The PC's fingerprint sensors; none until plugged.
    void plugSensors(std::unique_ptr<biometrics::SensorBackend> sensors);
    // Another fingerprint engine than the station's own; none leaves the station without one.
    void plugFingerprintEngine(core::FingerprintEngine *engine);
    void plugCheckinStore(core::CheckinStore &store);
    // Where the workout sheets are printed.
    void plugWorkoutPrinter(prescription::WorkoutPrinter &printer);

    // The station's timers, by what they time.
    enum class Timer {
        ReleaseTimeout,       // Timer2: the end of a release nobody used
        PulseEnd,             // TimerSimulaRetorno: the end of the serial pulse
        RemoteReleasePoll,    // TimerAbrir: the release file and the settings-area request
        FacePoll,             // TimerFace: the face program's mailbox
        HistoryRetry,         // TimerHistorico: the history rows the database refused
        DeviceStartup,        // Timer1: the Topdata loop's start and the reader warning
        ReaderWatch,          // TimerVerificaLeitor: the fingerprint reader and its mailboxes
        EnrolmentSensorSetup, // TimerAtiva2: the enrolment sensor of two readers
        FingerFound,          // TimerAchei: the hand-off of a finger found
        TemplateBufferLoad,   // TimerBufDig: the templates loaded into memory
    };
    QTimer &timer(Timer which);
    // One tick now, as the timer's time-out runs it.
    void tick(Timer which);

private:
    friend struct StationProbe;

    // Each builds its parts from the ones built before.
    void buildReleaseParts(handoff::RealTimeBroadcast::Settings broadcastSettings);
    void buildDecision();
    void buildBiometrics();
    void buildWindowParts();
    void buildStartup();
    void connectSignals();
    void setUpTimers();

    handoff::AccessEnd::Steps accessEndSteps();
    void decide();
    biometrics::Fingerprints::Parts fingerprintParts();
    // TimerFace's tick: the face program's mailbox, then a word that waited for its face.
    void TimerFace_Timer();
    // The readers, mailboxes and the serial turnstile line need the start-up's values; the
    // readers' timers are polled from start-up on.
    void createReaders();
    // The serial release settings that would release nothing or flood the line end the station.
    bool serialPulseSettingsUsable();
    // The configured families' devices, driven by the release dispatch.
    void buildDevices();
    void plugSystemTech();
    void plugEnrolmentDevices();
    // A Tecnibra card found nowhere here is looked up in the other units.
    void joinTecnibraToOtherUnits();
    void showTerminalPicture(const QImage &picture);

    quint16 m_commandPort;

    // Parts that need no other part.
    core::MainWindow m_window;
    decision::DecisionState m_state;
    core::SettingsSnapshot m_snapshot;
    core::StationState m_stationState;
    core::SharedDatabase m_database;
    handoff::HistoryRecord m_historyRecord;
    core::StationDevices m_devices;
    handoff::ReleaseTimers m_timers;
    handoff::FaceProgramSignal m_faceSignal{m_stationState};
    core::SerialPortLine m_turnstileLine;  // MSComm1
    core::SerialPortLine m_keypadLine;     // MSCommTeclado
    core::SerialPortLine m_actuarLine;     // MSCommActuar
    core::SerialPortLine m_cardReaderLine; // MSCommCartao
    prescription::PrintConfirmation m_printConfirmation;
    prescription::PrintedSheets m_printedSheets{m_historyRecord};
    prescription::WorkoutPrint m_workoutPrint{m_historyRecord};
    decision::ConfiguracoesTable m_liveSettings;
    checkin::HttpsClient m_partnerClient;
    biometrics::DataCenter m_dataCenter{m_stationState};
    biometrics::FingerprintControl m_fingerprintControl;
    biometrics::EngineState m_engineState;
    turnstiles::AttemptCounter m_contaToletus;
    std::unique_ptr<biometrics::SensorBackend> m_sensors;
    QTimer m_remoteReleasePoll; // TimerAbrir
    QTimer m_facePoll;          // TimerFace
    QTimer m_historyRetry;      // TimerHistorico
    QTimer m_cardProgramPoll;   // TimerRegistro
    QTimer m_cardReaderPoll;    // TimerCartao
    QTimer m_keypadPoll;        // TimerTeclado

    // Parts built in the constructor from the ones before them.
    std::unique_ptr<StationContext> m_context;
    std::unique_ptr<handoff::SerialPulse> m_serialPulse;
    std::unique_ptr<handoff::ReleaseDispatch> m_dispatch;
    std::unique_ptr<handoff::RealTimeBroadcast> m_broadcast;
    std::unique_ptr<handoff::IdleTurnstileLine> m_idleLine;
    std::unique_ptr<turnstiles::ActuarSensors> m_actuarSensors;
    std::unique_ptr<handoff::AccessEnd> m_accessEnd;
    std::unique_ptr<handoff::MemberInfoWindow> m_memberWindow;
    std::unique_ptr<prescription::PrescriptionCheck> m_prescriptionCheck;
    std::unique_ptr<biometrics::Fingerprints> m_fingerprints;
    std::unique_ptr<DecisionAssembly> m_decision;
    std::unique_ptr<handoff::PinBox> m_pinBox;
    std::unique_ptr<BiometricsAssembly> m_biometrics;
    std::unique_ptr<turnstiles::PassoDriver> m_passoTerminals; // opened by the start-up, before the other families
    std::unique_ptr<devices::Registry> m_registry;
    std::unique_ptr<handoff::ManualRelease> m_manualRelease;
    std::unique_ptr<devices::StationLifecycle> m_lifecycle;
    std::unique_ptr<devices::FechaToolbar> m_toolbar;
    std::unique_ptr<biometrics::FaceToolbar> m_faceToolbar;
    std::unique_ptr<handoff::RemoteRelease> m_remoteRelease;
    std::unique_ptr<handoff::UdpCommandListener> m_commandListener;
    std::unique_ptr<core::WindowClicks> m_clicks;
    std::unique_ptr<core::SerialLinePorts> m_ports;
    std::unique_ptr<StationStartupServices> m_startupServices;
    std::unique_ptr<devices::DeviceStartup> m_deviceStartup;

    // Parts built by start().
    std::unique_ptr<core::Startup> m_startup;
    std::unique_ptr<turnstiles::SerialTurnstileLine> m_serialLine;
    std::unique_ptr<handoff::SerialKeypad> m_keypad;
    std::unique_ptr<handoff::CardReader> m_cardReader;
    std::unique_ptr<handoff::FaceMailbox> m_faceMailbox;
    std::unique_ptr<handoff::CardProgramMailbox> m_cardProgram;
};
