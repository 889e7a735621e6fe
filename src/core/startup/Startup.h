#pragma once

#include "core/startup/StationPorts.h"

#include <QString>
#include <QStringList>
#include <exception>

class QLabel;
class QTimer;
class QWidget;

namespace core {

class MainWindow;
class StartupServices;
struct SettingsSnapshot;
class SettingKey;
class StationError;
class TextKey;
class SharedDatabase;
struct StationState;

// The load of the main window (formPrincipal): the settings file "acesso.ini" and its settings,
// serial devices, the shared database, partners, multi-unit templates, PASSO terminals, PIN
// clearing, banner, settings snapshot, clock, fingerprint sensor and the serial turnstile line. Any run-time error is fatal: the box titled "Catraca" shows
// "ERRO n - description na linha 0 em Form_Load " and the program ends through the exit seam.
class Startup
{
public:
    static inline const QString FatalTitle = QStringLiteral("Catraca");
    static inline const QString StationTitle = QStringLiteral("Controle de acesso");

    // releaseTimer is Timer2, whose period the settings snapshot sets; snapshot takes the
    // copies of the settings tables and state the values read from acesso.ini.
    Startup(MainWindow &window, StationPorts &ports, StartupServices &services, QTimer &releaseTimer,
            SettingsSnapshot &snapshot, StationState &state, SharedDatabase &database);
    ~Startup();

    // Runs the load. True when the station is ready (ready() then holds); false when the
    // program was ended, and the caller must not go on. The fingerprint images left behind and
    // the single-instance test come before it, before any window exists (SingleInstance).
    bool run();

    // A problem the rest of the start-up met, or a device met later (already in the error log):
    // it joins the start-up's summary and is counted there while the summary stands on the
    // status line (true); once something else took the status line, the caller shows it (false).
    bool addProblem(const QString &line);
    // The summary of the start-up's problems on the status line: the first one, with how many
    // more lines the error log took since the start-up began. The first phase shows it at its
    // end, and the whole start-up again at its own (finish()), so that no line of the devices'
    // start covers it.
    void showProblems();
    // The devices have started: the summary shows, and from now on stands until something else
    // takes the status line.
    void finish();
    // The status line shows the summary.
    bool summaryShown() const;

    // The database is open and the settings are loaded. Identifications that arrive before
    // then are refused and logged by the hand-off, never decided.
    bool ready() const { return m_ready; }

    // "ERRO n - description na linha 0 em Form_Load ".
    static QString fatalText(int number, const QString &description);
    // The fatal start-up box for a failure: fatalText() titled FatalTitle.
    static void fatalBox(const std::exception &failure);
    // The TotalPass key as the status label shows it: all but its last four characters masked.
    static QString maskedKey(const QString &key);

    // Shows a system message box (a QMessageBox) through the modal seam.
    enum class BoxIcon { Critical, Warning };
    static void systemBox(const QString &text, const QString &title, BoxIcon icon);

private:
    void firstPhase();
    void reportMisplacedKeys();

    // configuration and serial devices
    void readStationFlags();
    void startCardProgram();
    void readFoldersAndPanels();
    void readTurnstilePort();
    void readDeviceFlags();
    void openCardReader();
    void openKeypad();
    [[noreturn]] void keypadFailed(const QString &port, const QString &reason);
    void reportAbsentPort(const QString &device, const QString &port, const QString &absence,
                          const SettingKey &portKey, const QString &title);
    void readReleaseAndBannerKeys();
    void readKeypadCodes();
    void setBannerInterval();
    void reportMissingFolders();
    // A problem that stops nothing goes to the error log at once, and to the summary
    // (showProblems()).
    void noteProblem(const StationError &problem);

    // database, partners and local services
    void openDatabase();
    void readClassLogValidation();
    void setUpGympass();
    void setUpTotalPass();
    void loadOtherUnits();
    void startPasso();
    void setUpPinClearing();
    void startBanner();
    void readFreeAccessFlag();
    void loadSettings();
    void placePinBox();
    void startFingerprintSensor();
    void openTurnstileLine();
    void InicializaCatraca();
    void checkPulseLine();

    // A partner's set-up check (its folder, its service address and, for Gympass, its access
    // token): the first missing item's text in red, or "" when all are there.
    static QString missingPartnerPart(const QString &folderName, const TextKey &addressKey, bool needsToken);

    // A failure names portKey, the setting that chose the port.
    void openPort(StationPorts::Port which, const SerialPortSetup &setup, const SettingKey &portKey);

    MainWindow &m_window;
    StationPorts &m_ports;
    StartupServices &m_services;
    QTimer &m_releaseTimer;
    SettingsSnapshot &m_snapshot;
    StationState &m_state;
    SharedDatabase &m_database;
    bool m_ready = false;
    bool m_finished = false;
    QStringList m_problems;   // the status lines of the problems noted
    qint64 m_linesBefore = 0; // the error log's lines before the start-up
    QString m_summary;        // as last shown
};

} // namespace core
