#pragma once

#include "app/DecisionServices.h"
#include "app/DeviceStartup.h"
#include "app/FaceProgramSignal.h"
#include "app/FechaToolbar.h"
#include "app/StationContext.h"
#include "app/StationLifecycle.h"
#include "app/StationStartup.h"
#include "app/WindowClicks.h"
#include "biometrics/DataCenter.h"
#include "biometrics/EngineState.h"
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
#include "core/Startup.h"
#include "core/StationDevices.h"
#include "core/StationPorts.h"
#include "decision/AccessDecision.h"
#include "decision/DecisionState.h"
#include "decision/Settings.h"
#include "devices/Registry.h"
#include "handoff/AccessEnd.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/CardReader.h"
#include "handoff/FaceMailbox.h"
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
#include "turnstiles/passo/PassoTerminals.h"
#include "turnstiles/serial/SerialTurnstileLine.h"

#include <functional>
#include <memory>
#include <vector>

// The station put together: the main window, the access decision, and the hand-off,
// release, history and broadcast parts wired to one another. Settings are read from the
// program folder's "acesso.ini" when it is built. start() builds the device of every family
// that acesso.ini configures; a device plugged into registry() before takes its family's place.
class Station
{
public:
    explicit Station(handoff::RealTimeBroadcast::Settings broadcastSettings = handoff::RealTimeBroadcast::Settings::fromStation(),
                     quint16 commandPort = handoff::UdpCommandListener::DefaultPort);
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    // Runs the start-up; false when it ended the program. The station keeps the start-up
    // (and its single-instance lock) for the whole run.
    bool start();

    core::MainWindow &window() { return m_window; }
    decision::AccessDecision &decision() { return m_decision; }
    decision::DecisionState &state() { return m_state; }
    handoff::PinBox &pinBox() { return m_pinBox; }
    handoff::ReleaseDispatch &releaseDispatch() { return m_dispatch; }
    handoff::ReleaseTimers &releaseTimers() { return m_timers; }
    handoff::AccessEnd &accessEnd() { return m_accessEnd; }
    handoff::MemberInfoWindow &memberWindow() { return m_memberWindow; }
    // Where the workout sheets go; the printer plugs in before start().
    prescription::WorkoutPrint &workoutPrint() { return m_workoutPrint; }
    // ConfirmacaoImpressao, set by the fingerprint sensor's finger events.
    prescription::PrintConfirmation &printConfirmation() { return m_printConfirmation; }
    StationContext &context() { return m_context; }
    core::StationDevices &devices() { return m_devices; }
    devices::Registry &registry() { return m_registry; }
    handoff::ManualRelease &manualRelease() { return m_manualRelease; }
    biometrics::FingerprintControl &fingerprintControl() { return m_fingerprintControl; }
    biometrics::EngineState &engineState() { return m_engineState; }
    biometrics::Fingerprints &fingerprints() { return m_fingerprints; }
    biometrics::FingerprintIdentification &identification() { return m_identification; }
    biometrics::DataCenter &dataCenter() { return m_dataCenter; }
    biometrics::FingerprintCapture &capture() { return m_capture; }
    biometrics::ReaderControl &readerControl() { return m_readerControl; }
    // The PC's fingerprint sensors; none until plugged (before start()).
    void plugSensors(std::unique_ptr<biometrics::SensorBackend> sensors);
    handoff::UdpCommandListener &commandListener() { return m_commandListener; }
    handoff::RemoteRelease &remoteRelease() { return m_remoteRelease; }
    FaceProgramSignal &faceSignal() { return m_faceSignal; }
    FechaToolbar &toolbar() { return m_toolbar; }
    WindowClicks &clicks() { return m_clicks; }
    StationLifecycle &lifecycle() { return m_lifecycle; }
    DeviceStartup &deviceStartup() { return m_deviceStartup; }
    QTimer &timerAbrir() { return m_timerAbrir; }
    QTimer &timerFace() { return m_timerFace; }
    // Retries the history rows the database refused.
    QTimer &timerHistorico() { return m_timerHistorico; }
    // TimerFace's tick: the face program's mailbox, then a word that waited for its face.
    void TimerFace_Timer();
    // The face toolbar of Picture3: button 1 enrols a person, button 2 deletes one.
    void ToolbarVs1_ButtonClick(int button);
    biometrics::TerminalEnrolment &enrolment() { return m_enrolment; }
    biometrics::RemoteFaceCommands &faceCommands() { return m_faceCommands; }
    // The serial ports of the window: created closed, opened by the start-up.
    core::SerialPortLine &mscomm1() { return m_mscomm1; }
    core::SerialPortLine &mscommTeclado() { return m_mscommTeclado; }
    core::SerialPortLine &mscommActuar() { return m_mscommActuar; }
    core::SerialPortLine &mscommCartao() { return m_mscommCartao; }
    turnstiles::ActuarSensors &actuarSensors() { return m_actuarSensors; }

private:
    handoff::AccessEnd::Steps accessEndSteps();
    void decide();
    biometrics::Fingerprints::Parts fingerprintParts();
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
    // Timer3's device steps: the sockets it marks and the PASSO poll.
    void registerTickSteps();
    void showTerminalPicture(const QImage &picture);
    void showPanel(const QString &name);
    QTimer &pollingTimer(const char *name, int intervalMs, std::function<void()> tick);

    core::MainWindow m_window;
    decision::DecisionState m_state;
    StationContext m_context;

    core::SerialPortLine m_mscomm1;
    core::SerialPortLine m_mscommTeclado;
    core::SerialPortLine m_mscommActuar;
    core::SerialPortLine m_mscommCartao;
    handoff::ReleaseTimers m_timers;
    handoff::SerialPulse m_serialPulse;
    handoff::ReleaseDispatch m_dispatch;
    handoff::RealTimeBroadcast m_broadcast;
    handoff::IdleTurnstileLine m_idleLine;
    turnstiles::ActuarSensors m_actuarSensors;
    handoff::AccessEnd m_accessEnd;
    handoff::MemberInfoWindow m_memberWindow;
    prescription::PrintConfirmation m_printConfirmation;
    prescription::PrintedSheets m_printedSheets;
    prescription::WorkoutPrint m_workoutPrint;
    prescription::PrescriptionCheck m_prescriptionCheck;

    ReleaseThroughDispatch m_release;
    HistoryTable m_history;
    RealTimeChannels m_realTimeLog;
    DenialToPasso m_passo;
    WorkoutCheckAtRelease m_workoutCheck;
    biometrics::DataCenter m_dataCenter;
    DataCenterOtherUnits m_otherUnits;
    MainWindowPanels m_panels;
    checkin::HttpsClient m_partnerClient;
    checkin::Gympass m_gympass;
    checkin::TotalPass m_totalPass;
    OnlineCheckins m_partners;
    checkin::CheckinSQL m_checkinStore;
    RemoteCheckinBookings m_checkinBookings;
    decision::ConfiguracoesTable m_liveSettings;
    decision::Services m_services;
    decision::AccessDecision m_decision;

    handoff::PinBox m_pinBox;

    biometrics::FingerprintControl m_fingerprintControl;
    biometrics::EngineState m_engineState;
    biometrics::Fingerprints m_fingerprints;
    biometrics::FingerprintIdentification m_identification;
    biometrics::FingerprintCapture m_capture;
    biometrics::ReaderControl m_readerControl;
    std::unique_ptr<biometrics::SensorBackend> m_sensors;

    core::StationDevices m_devices;
    turnstiles::AttemptCounter m_contaToletus;
    turnstiles::PassoTerminals m_passoTerminals;  // opened by the start-up, before the other families
    devices::Registry m_registry;
    biometrics::TerminalEnrolment m_enrolment;
    biometrics::RemoteFaceCommands m_faceCommands;
    handoff::ManualRelease m_manualRelease;
    FaceProgramSignal m_faceSignal;
    FechaToolbar m_toolbar;
    handoff::RemoteRelease m_remoteRelease;
    handoff::UdpCommandListener m_commandListener;
    quint16 m_commandPort;
    StationLifecycle m_lifecycle;
    WindowClicks m_clicks;

    std::unique_ptr<turnstiles::SerialTurnstileLine> m_serialLine;
    std::unique_ptr<handoff::SerialKeypad> m_keypad;
    std::unique_ptr<handoff::CardReader> m_cardReader;
    std::unique_ptr<handoff::FaceMailbox> m_faceMailbox;
    std::unique_ptr<handoff::CardProgramMailbox> m_cardProgram;
    std::vector<std::unique_ptr<QTimer>> m_pollingTimers;
    QTimer &m_timerAbrir;
    QTimer &m_timerFace;
    QTimer &m_timerHistorico;

    core::SerialLinePorts m_ports;
    StationStartupServices m_startupServices;
    DeviceStartup m_deviceStartup;
    std::unique_ptr<core::Startup> m_startup;
};
