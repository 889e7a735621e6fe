#pragma once

#include "app/BiometricsAssembly.h"
#include "app/DecisionAssembly.h"
#include "app/DeviceAssembly.h"
#include "app/ReaderAssembly.h"
#include "app/ReleaseAssembly.h"
#include "biometrics/DataCenter.h"
#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/Fingerprints.h"
#include "biometrics/SensorBackend.h"
#include "checkin/HttpsClient.h"
#include "core/AccessTurn.h"
#include "core/SerialPortLine.h"
#include "core/StationDevices.h"
#include "core/StationState.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SharedDatabase.h"
#include "core/startup/Startup.h"
#include "core/startup/StationPorts.h"
#include "core/startup/TerminationSignals.h"
#include "core/window/MainWindow.h"
#include "decision/DecisionState.h"
#include "decision/Settings.h"
#include "handoff/FaceProgramSignal.h"
#include "handoff/HistoryRecord.h"
#include "handoff/MemberWindow.h"
#include "handoff/PinBox.h"
#include "handoff/RealTimeBroadcast.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/UdpCommandListener.h"
#include "prescription/PrescriptionCheck.h"
#include "prescription/PrintConfirmation.h"
#include "prescription/PrintedSheets.h"
#include "prescription/SessionRecord.h"
#include "prescription/WorkoutPrint.h"

#include <QTimer>
#include <memory>

namespace devices {
class Device;
}

// The station put together: the main window, the access decision, and the hand-off,
// release, history and broadcast parts wired to one another. Settings are read from the
// program folder's "acesso.ini" when it is built. start() builds the device of every family
// that acesso.ini configures; a device plugged before takes its family's place. Tests drive it
// through the window, the plug points and the timers, and look at the few parts below.
//
// The parts are built one after the other in the constructor's body, each from the parts
// built before it, so the order of the members does not decide what is built first; they are
// declared in the same order so that they are taken down in the reverse one. The release and
// its end (ReleaseAssembly), the decision with the services it calls (DecisionAssembly), the
// fingerprint reader's parts (BiometricsAssembly), the devices with their start
// (DeviceAssembly) and the readers start() builds (ReaderAssembly) are built as one piece each.
class Station
{
public:
    explicit Station(
        handoff::RealTimeBroadcast::Settings broadcastSettings = handoff::RealTimeBroadcast::Settings::fromStation(),
        quint16 commandPort = handoff::UdpCommandListener::DefaultPort);
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    // Runs the start-up; false when it ended the program. The single-instance test comes
    // before the station is built (runStation()).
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
        CardProgramPoll,      // TimerRegistro: the card program's mailbox
        HistoryRetry,         // TimerHistorico: the history rows the database refused
        DeviceStartup,        // Timer1: the Topdata loop's start and the reader warning
        ReaderWatch,          // TimerVerificaLeitor: the fingerprint reader and its mailboxes
        EnrolmentSensorSetup, // TimerAtiva2: the enrolment sensor of two readers
        FingerFound,          // TimerAchei: the hand-off of a finger found
        TemplateBufferLoad,   // TimerBufDig: the templates loaded into memory
        ErrorLogRepeats,      // the error log's counts of repeats that stopped
        UnsavedSettings,      // the settings a failed write left in memory, written again
        OtherUnitsReload,     // TimerOutrasUnidades: the other units' load tried again
        KeypadPortWatch,      // the keypad's port: its loss, and opened again once it is back
        CardReaderPortWatch,  // the same for the Wiegand card reader's port
        ActuarPortWatch,      // the same for the Actuar sensors' port
    };
    QTimer &timer(Timer which);
    // One tick now, as the timer's time-out runs it.
    void tick(Timer which);

    // What a test may look at or set beside the window, the plug points and the timers.
    // The device of a family, plugged or built; none before start() builds it.
    devices::Device *device(handoff::DeviceFamily family) const;
    // Whether an access holds the access turn (a decision, a release nobody decided, their waits
    // included) or waits for it: an identification that comes now cannot be decided now.
    bool deciding() const;
    // The values the start-up read.
    core::StationState &stationState() { return m_stationState; }
    // The access in progress as the releases see it.
    handoff::ReleaseContext &releaseContext();
    // Where identifications are handed over.
    handoff::PinBox &pinBox() { return *m_pinBox; }
    // Where a release goes to the devices; a test may plug its own there after start().
    handoff::ReleaseDispatch &releaseDispatch();
    // The UDP command listener's port; 0 while it is closed.
    quint16 commandPort() const;
    const handoff::FaceProgramSignal &faceSignal() const { return m_faceSignal; }
    prescription::PrintConfirmation &printConfirmation() { return m_printConfirmation; }
    // The main window's serial lines and the Actuar sensors read on one of them.
    const core::SerialLine &serialLine(core::StationPorts::Port which) const;
    const turnstiles::ActuarSensors &actuarSensors() const;
    // The PC's fingerprint reader and the engine it hangs on.
    BiometricsAssembly &fingerprintReader() { return *m_biometrics; }

private:
    // Each builds its parts from the ones built before.
    void buildRelease(handoff::RealTimeBroadcast::Settings broadcastSettings);
    void buildDecision();
    void buildBiometrics();
    void buildDevices();
    void connectSignals();
    void setUpTimers();

    void decide();
    // SIGTERM or SIGHUP: a started station ends as its close button ends it.
    void endOnSignal();
    biometrics::Fingerprints::Parts fingerprintParts();
    // TimerFace's tick: the face program's mailbox, then a word that waited for its face.
    void TimerFace_Timer();
    // The serial release settings that would release nothing or flood the line end the station.
    bool serialPulseSettingsUsable();

    quint16 m_commandPort;

    // Parts that need no other part.
    core::MainWindow m_window;
    core::AccessTurn m_accessTurn;
    core::TerminationSignals m_endSignals;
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
    core::SerialLinePorts m_ports{m_turnstileLine, m_keypadLine, m_cardReaderLine, m_actuarLine};
    prescription::PrintConfirmation m_printConfirmation;
    prescription::SessionRecord m_sessionRecord{m_historyRecord};
    prescription::PrintedSheets m_printedSheets; // gone before the session its sheets tell
    prescription::WorkoutPrint m_workoutPrint{m_sessionRecord};
    decision::ConfiguracoesTable m_liveSettings;
    checkin::HttpsClient m_partnerClient;
    biometrics::DataCenter m_dataCenter{m_stationState};
    biometrics::FingerprintControl m_fingerprintControl;
    biometrics::EngineState m_engineState;
    std::unique_ptr<biometrics::SensorBackend> m_sensors;
    QTimer m_remoteReleasePoll; // TimerAbrir
    QTimer m_facePoll;          // TimerFace
    QTimer m_historyRetry;      // TimerHistorico
    QTimer m_cardProgramPoll;   // TimerRegistro
    QTimer m_cardReaderPoll;    // TimerCartao
    QTimer m_keypadPoll;        // TimerTeclado
    QTimer m_errorLogRepeats;   // the error log's held counts, written once their second is over
    QTimer m_unsavedSettings;   // the settings a failed write left in memory

    // Parts built in the constructor from the ones before them.
    std::unique_ptr<ReleaseAssembly> m_release;
    std::unique_ptr<handoff::MemberInfoWindow> m_memberWindow;
    std::unique_ptr<prescription::PrescriptionCheck> m_prescriptionCheck;
    std::unique_ptr<biometrics::Fingerprints> m_fingerprints;
    std::unique_ptr<DecisionAssembly> m_decision;
    std::unique_ptr<handoff::PinBox> m_pinBox;
    std::unique_ptr<BiometricsAssembly> m_biometrics;
    std::unique_ptr<DeviceAssembly> m_deviceParts;

    // Parts built by start().
    std::unique_ptr<core::Startup> m_startup;
    std::unique_ptr<ReaderAssembly> m_readers;
    bool m_started = false;
};
