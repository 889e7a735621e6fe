/*
 * Runs the main window's load as a fixed sequence of steps that read acesso.ini keys into
 * StationState, set labels and timers on MainWindow, open serial ports through StationPorts and
 * hand device work to StartupServices. run() clears the previous problems and notes how many lines
 * the error log already has, then firstPhase() calls every step in order. A step that cannot go on
 * throws: StartupEnded after showing its own box, or another std::exception that run() turns into
 * the fatal box, and both end the program with exit code 1. Problems that stop nothing are logged
 * and gathered in m_problems, whose summary showProblems() puts on the status line.
 */
#include "core/startup/Startup.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "core/window/MainWindow.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "core/NetworkProbe.h"
#include "core/ProgramExit.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/startup/StartupServices.h"
#include "core/startup/StartupSupport.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"
#include "core/Twips.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

using namespace startup;

namespace {

// Passed to endProgram() on both ways run() ends the program: after StartupEnded and after the
// fatal box.
constexpr int FailureExitCode = 1;
// Maximum length of the PIN box when CardAsKeyboard is off; readStationFlags() raises it to
// CardAsKeyboardLength when the card is typed in as keyboard input.
constexpr int PinBoxLength = 6;
constexpr int CardAsKeyboardLength = 20;

// The TurnstilePort value that puts the turnstile on the keypad's line. readTurnstilePort() stores
// it in this exact case whatever case was written, so the exact comparisons in openKeypad() and
// openTurnstileLine() also match a written "y".
const QString TurnstileOnKeypad = QStringLiteral("Y");

} // namespace

// Holds only references: the window, ports, services, timer, snapshot, state and database must
// outlive the Startup.
Startup::Startup(MainWindow &window, StationPorts &ports, StartupServices &services, QTimer &releaseTimer,
                 SettingsSnapshot &snapshot, StationState &state, SharedDatabase &database)
    : m_window(window)
    , m_ports(ports)
    , m_services(services)
    , m_releaseTimer(releaseTimer)
    , m_snapshot(snapshot)
    , m_state(state)
    , m_database(database)
{
}

Startup::~Startup() = default;

QString Startup::fatalText(int number, const QString &description)
{
    return QStringLiteral("ERRO %1 - %2 na linha 0 em Form_Load ").arg(QString::number(number), description);
}

void Startup::fatalBox(const std::exception &failure)
{
    const FailureInfo info = describe(failure);
    MensagemErro(fatalText(info.number, info.description), FatalTitle);
}

QString Startup::maskedKey(const QString &secret)
{
    // Keys of four characters or fewer are fully masked, so no part of them shows: "abcd" gives
    // "****", while a ten-character key keeps only its last four visible through maskAllButLast().
    constexpr int Shown = 4;
    return secret.size() <= Shown ? QString(secret.size(), QLatin1Char('*')) : maskAllButLast(secret, Shown);
}

bool Startup::run()
{
    // Every field run() relies on is reset first, so a second run() starts with no problems, no
    // summary and ready() false.
    m_ready = false;
    m_finished = false;
    m_problems.clear();
    m_summary.clear();
    takeErrorLinesLeftAtTheEnd();
    // Baseline for showProblems(): only error-log lines written after this point count towards the
    // summary's "e mais n".
    m_linesBefore = errorLinesLogged();
    // The TotalPass picture keeps its x but takes the Gympass picture's y, so both sit on one row.
    m_window.picTotalPass()->move(m_window.picTotalPass()->x(), m_window.picGymPass()->y());
    try {
        // StartupEnded means the failing step has already shown its own box, so only the exit
        // follows; any other std::exception gets the fatal box first.
        firstPhase();
    } catch (const StartupEnded &) {
        endProgram(FailureExitCode);
        return false;
    } catch (const std::exception &error) {
        fatalBox(error);
        endProgram(FailureExitCode);
        return false;
    }
    // Reached only when every step of firstPhase() returned; on any throw ready() stays false.
    m_ready = true;
    return true;
}

void Startup::firstPhase()
{
    // The order carries data between steps: readStationFlags() sets PassoAtivo for startPasso(),
    // readFoldersAndPanels() sets ConfiguracaoTeclado and readTurnstilePort() sets PortaCatraca
    // before openKeypad() reads them, readDeviceFlags() sets PortaTeclado and TecladoSMAK for
    // openKeypad(), and readReleaseAndBannerKeys() sets FinalizarNoRebote for setUpPinClearing().
    checkSettingsFile();
    reportMisplacedKeys();
    readStationFlags();
    startCardProgram();
    readFoldersAndPanels();
    readTurnstilePort();
    readDeviceFlags();
    openCardReader();
    openKeypad();
    readReleaseAndBannerKeys();
    m_services.loadMemberWindow();

    // Every step from here on reads the database, so openDatabase() must come first; a failure
    // there is fatal.
    openDatabase();
    readClassLogValidation();
    setUpGympass();
    setUpTotalPass();
    loadOtherUnits();
    startPasso();
    setUpPinClearing();
    startBanner();
    readFreeAccessFlag();
    loadSettings();
    startFingerprintSensor();
    openTurnstileLine();
    // The missing folders are reported last and the summary is shown only then, so it holds every
    // problem the first phase noted.
    reportMissingFolders();
    showProblems();
}

// A setting written in another section (appended after the error log, say) is not read there;
// each one is named, with the section it stands in and the one it belongs to.
void Startup::reportMisplacedKeys()
{
    // A key in the first general section is in its place, and keys SettingKey does not know are
    // skipped; so a known key written under another section, or in a repeated general section, is
    // reported with both section names.
    for (const IniFile::Entry &entry : IniFile(programFile(QStringLiteral("acesso.ini"))).entries()) {
        const bool general = entry.section.compare(GeneralSection, Qt::CaseInsensitive) == 0;
        if ((general && !entry.repeatedSection) || !SettingKey::isKnown(entry.key))
            continue;
        const QString where = general ? QStringLiteral("numa seção \"%1\" repetida, e pertence à primeira seção \"%2\"")
                                      : QStringLiteral("na seção \"%1\", e pertence à seção \"%2\"");
        // ErrorNumber::None and noteProblem(): the misplaced key goes to the error log and the
        // summary, and the start-up carries on.
        noteProblem(StationError(
            ErrorNumber::None,
            QStringLiteral("Configuração fora do lugar e não lida: \"%1\" está ").arg(entry.key)
                + where.arg(entry.section, GeneralSection),
            SettingKey(entry.key).placeIn(entry.section)));
    }
}

void Startup::readStationFlags()
{
    // With SkipAddressCheck on, the adapter list, IpLocal and the IP label keep whatever they held
    // before.
    if (!key::SkipAddressCheck.on()) {
        m_state.AdaptadoresRede.clear();
        LeAdaptadoresDeRede(m_state.AdaptadoresRede);
        m_state.IpLocal = IpLocal(m_state.AdaptadoresRede);
        m_window.setLabel(Screen::Label::IP, m_state.IpLocal);
    }
    m_state.PassoAtivo = key::PassoTurnstile.on();
    // The "yyMMddHHmmss" stamp adds twelve digits, so each start-up names a separate LogHenry file
    // down to the second.
    m_state.ArquivoLogHenry =
        QStringLiteral("LogHenry") + Clock::now().toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".ini");
    // The second database's key is read by the shared database when it opens.
    m_window.picEmCad()->move(m_window.layoutScale().point(QPoint(twips(15), twips(15))));
    m_services.MostraToleranciaCheckin();
    const bool logBoxes = key::ProtocolStatusView.on() || key::ProtocolLogOnScreen.on();
    m_window.setLabel(Screen::Label::Leitor, {});
    QPalette background = m_window.palette();
    background.setColor(QPalette::Window, Qt::white);
    m_window.setPalette(background);
    m_window.picFundo()->move(m_window.layoutScale().point(QPoint(0, twips(1725))));
    m_state.CartaoModoTeclado = key::CardAsKeyboard.on();
    // Set only after CartaoModoTeclado is read, so the box never limits a card typed as keyboard
    // input to the PIN length.
    m_window.txtSenha()->setMaxLength(m_state.CartaoModoTeclado ? CardAsKeyboardLength : PinBoxLength);
    m_window.setLogBoxesVisible(logBoxes);
}

void Startup::startCardProgram()
{
    // AplicativoViaRegistro is set even when the key is empty; an empty key then ends the step
    // with no program started.
    const QString value = key::CardProgram.value().trimmed();
    m_state.AplicativoViaRegistro = localPath(value);
    if (value.isEmpty())
        return;
    // A named program that is not a file shows its own box and throws StartupEnded, so run() ends
    // the program without the fatal box.
    if (!QFileInfo(m_state.AplicativoViaRegistro).isFile()) {
        systemBox(QStringLiteral("Erro: falha na localização do arquivo {%1}").arg(value), StationTitle,
                  BoxIcon::Critical);
        throw StartupEnded();
    }
    GravaRegistro(RegistryCurrentUser, QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("CARTAO"), {});
    m_services.startCardProgramPolling();
    // A program that fails to start is only logged; the start-up goes on and the card-program
    // polling already started stays on.
    if (!m_services.startProgram(m_state.AplicativoViaRegistro, {}))
        logError(QStringLiteral("Form_Load"),
                 QStringLiteral("o programa {%1} não pôde ser iniciado").arg(m_state.AplicativoViaRegistro));
}

void Startup::readFoldersAndPanels()
{
    m_state.EnterAutomatico = key::AutomaticEnter.on();
    // The data folder is read by the shared database when it opens.
    m_state.ConfiguracaoTeclado = key::KeypadLine.value();
    if (key::ReleaseButton.on())
        m_window.fechaButton(MainWindow::LiberarAcessoButton)->setEnabled(true);
    // An empty photo folder key is fatal here; a folder that is named but does not exist only
    // reaches reportMissingFolders() at the end of the first phase.
    if (key::PhotoFolder.folder().isEmpty())
        throw settingError(ErrorNumber::None, QStringLiteral("Pasta das fotos não informada"), key::PhotoFolder);
    if (key::StaffOnly.on())
        m_window.lblApenasUsuarios()->show();
}

// A photo or release folder that does not exist stops nothing; it is named in the error log and
// on the status line.
void Startup::reportMissingFolders()
{
    QStringList missing;
    QList<const SettingKey *> keys;
    QString line;
    // Each missing folder gets its own error-log line, while line keeps the description of the
    // last one found.
    for (const auto &[what, folderKey] : {std::pair{QStringLiteral("das fotos"), &key::PhotoFolder},
                                          std::pair{QStringLiteral("de liberação"), &key::ReleaseFolder}}) {
        const QString folder = folderKey->folder();
        if (QFileInfo(folder).isDir())
            continue;
        const StationError failure = settingError(
            ErrorNumber::None, QStringLiteral("Pasta %1 não encontrada: %2").arg(what, folder), *folderKey);
        missing.append(QStringLiteral("%1 %2").arg(what, folder));
        keys.append(folderKey);
        line = failure.description();
        logFailure(QStringLiteral("Form_Load"), failure);
    }
    // Two folders share one line that names both keys at its end, where the status line keeps them.
    if (missing.size() > 1)
        line = QStringLiteral("Pastas %1 não encontradas (%2)")
                   .arg(missing.join(QStringLiteral(" e ")), SettingKey::placeOf(keys));
    if (!missing.isEmpty())
        m_problems.append(line);
}

void Startup::readTurnstilePort()
{
    m_state.ActuarSerial = key::ActuarSerial.on();
    // Without an Actuar line no port opens here: an empty TurnstilePort becomes "0", any case of
    // "y" becomes TurnstileOnKeypad, and any other value is stored as written for
    // openTurnstileLine().
    if (!m_state.ActuarSerial) {
        const QString port = key::TurnstilePort.value().trimmed();
        if (port.isEmpty())
            m_state.PortaCatraca = QStringLiteral("0");
        else
            m_state.PortaCatraca = port.compare(TurnstileOnKeypad, Qt::CaseInsensitive) == 0 ? TurnstileOnKeypad : port;
        return;
    }
    m_window.setLabel(Screen::Label::InfoExtra, QStringLiteral("Catraca actuar"));
    m_state.ModoActuar = key::ActuarMode.value();
    m_state.PortaCatraca = key::ActuarSerialPort.value().trimmed();
    // A value serialPortSetting() does not accept opens nothing and leaves the Actuar sensors off;
    // a port that fails to open is fatal through openPort().
    if (const std::optional<QString> port = serialPortSetting(m_state.PortaCatraca)) {
        SerialPortSetup setup;
        setup.port = *port;
        setup.rts = false;
        setup.dtr = false;
        openPort(StationPorts::Port::Actuar, setup, key::ActuarSerialPort);
        m_services.startActuarSensors();
    }
}

void Startup::readDeviceFlags()
{
    m_state.PortaTeclado = key::KeypadPort.value().trimmed();
    m_state.CatracaDigicom = key::DigicomTurnstile.on();
    // The access-log prefix is turned into a local path once here, not at each write.
    m_state.PastaLogAcesso = localPath(key::AccessLogPrefix.value().trimmed());
    m_state.NeonLigado = key::BannerOn.on();
    m_state.PulsoContinuo = key::ContinuousPulse.on();
    m_state.EcoarCodigoTeclado = key::EchoKeyCode.on();
    m_state.TecladoSMAK = key::SmakKeypad.on();
}

void Startup::openCardReader()
{
    // The Wiegand reader is optional: an empty or unaccepted value means no reader, and a port
    // that is not present is reported and skipped; only a present port that fails to open is
    // fatal.
    const std::optional<QString> port = serialPortSetting(key::WiegandPort.value().trimmed());
    if (!port)
        return;
    if (const QString absence = serialPortAbsence(*port); !absence.isEmpty()) {
        reportAbsentPort(QStringLiteral("leitor de cartão Wiegand"), *port, absence, key::WiegandPort,
                         QStringLiteral("Controle de acesso com leitora de cartão wiegand"));
        return;
    }
    SerialPortSetup setup;
    setup.port = *port;
    openPort(StationPorts::Port::CardReader, setup, key::WiegandPort);
    m_services.startCardReaderPolling();
}

void Startup::openKeypad()
{
    // No keypad port key means no keypad, and the keypad label and polling are left as they were.
    if (m_state.PortaTeclado.isEmpty())
        return;
    const std::optional<QString> port = serialPortSetting(m_state.PortaTeclado);
    // Unlike the card reader, a keypad port value that serialPortSetting() does not accept is
    // fatal, with TypeMismatch naming KeypadPort.
    if (!port)
        throw settingError(ErrorNumber::TypeMismatch,
                           QStringLiteral("Porta do teclado inválida: \"%1\" não é número de porta COM nem "
                                          "dispositivo /dev")
                               .arg(m_state.PortaTeclado),
                           key::KeypadPort);
    const QString name = portLabel(*port);
    if (const QString absence = serialPortAbsence(*port); !absence.isEmpty()) {
        reportAbsentPort(QStringLiteral("teclado de senha"), *port, absence, key::KeypadPort,
                         QStringLiteral("Controle de acesso com teclado serial para senha"));
        return;
    }

    // Relies on readTurnstilePort() having run, which stores exactly TurnstileOnKeypad for a
    // written "y".
    const bool turnstileOnKeypad = m_state.PortaCatraca == TurnstileOnKeypad;
    SerialPortSetup setup;
    setup.port = *port;
    setup.settings = m_state.ConfiguracaoTeclado;
    // When the keypad line also drives the turnstile, RTS starts low and DTR starts high, unless
    // DellBidirectional is on, in which case both start low.
    if (turnstileOnKeypad) {
        m_state.TecladoDell = key::DellBidirectional.on();
        setup.rts = false;
        setup.dtr = !m_state.TecladoDell;
    }
    QString error;
    // keypadFailed() never returns: it shows its own box and throws StartupEnded.
    if (!m_ports.open(StationPorts::Port::Keypad, setup, &error))
        keypadFailed(*port, error);
    // The SMAK start sequence is written only after the port is open; a failed write ends the
    // start-up like a failed open.
    if (m_state.TecladoSMAK && !m_ports.write(StationPorts::Port::Keypad, SmakKeypadStart))
        keypadFailed(*port, QStringLiteral("a escrita do início do teclado SMAK falhou"));
    if (turnstileOnKeypad && m_state.TecladoDell)
        m_window.setLabel(Screen::Label::InfoExtra, QStringLiteral("Uso em modo dell bidirecional DTR - RTS"));
    else
        m_window.setLabel(Screen::Label::InfoExtra,
                          QStringLiteral("Teclado serial %1 %2").arg(name, m_state.ConfiguracaoTeclado)
                              + (m_state.TecladoSMAK ? QStringLiteral(" {SMAK}") : QString()));
    // Polling starts only after the port is open and any SMAK start has been written.
    m_services.startKeypadPolling();
}

// A port that is not there: its box, and the start-up goes on without the device; the key, the
// file and the system's reason are in the box, the error log and the status line.
void Startup::reportAbsentPort(const QString &device, const QString &port, const QString &absence,
                               const SettingKey &portKey, const QString &title)
{
    // InvalidPort and noteProblem(): the absence is logged and summarised without stopping the
    // start-up; the box follows and waits for the user.
    const StationError problem = settingError(ErrorNumber::InvalidPort,
                                              QStringLiteral("Não foi localizada a porta definida para utilização de %1 "
                                                             "{%2} (%3), essa opção não será utilizada.")
                                                  .arg(device, portLabel(port), absence),
                                              portKey);
    noteProblem(problem);
    MensagemErro(problem.description(), title);
}

void Startup::noteProblem(const StationError &problem)
{
    // Logged before it joins m_problems, so showProblems() counts the problem's own line among the
    // log's lines.
    logFailure(QStringLiteral("Form_Load"), problem);
    m_problems.append(problem.description());
}

bool Startup::addProblem(const QString &line)
{
    // Once finish() has run and something else has taken the status line, the line is refused and
    // the caller shows it itself.
    if (m_finished && !summaryShown())
        return false;
    m_problems.append(line);
    // After finish() the summary is redrawn at once so its count includes the new line; before
    // that it waits for the next showProblems().
    if (m_finished)
        showProblems();
    return true;
}

// Every problem is a line of the log, and so may be more (a device's own line beside the one
// it reports, two folders on one line): the count is the log's.
void Startup::showProblems()
{
    if (m_problems.isEmpty())
        return;
    m_summary = m_problems.constFirst();
    // Counted from the error log, not from m_problems: with 10 lines before the start-up and 13
    // now, more is 2 and the summary reads "first line [e mais 2 no log de erros]"; zero or fewer
    // adds nothing.
    const qint64 more = errorLinesLogged() - m_linesBefore - 1;
    if (more > 0)
        m_summary += QStringLiteral(" [e mais %1 no log de erros]").arg(more);
    m_window.setLabel(Screen::Label::InfoExtra, m_summary);
}

void Startup::finish()
{
    // From now on addProblem() redraws the summary or refuses lines, depending on summaryShown().
    m_finished = true;
    showProblems();
}

bool Startup::summaryShown() const
{
    // An empty summary is never shown; any other text on the label, even one that starts with the
    // summary, means something else took the status line.
    return !m_summary.isEmpty() && m_window.label(Screen::Label::InfoExtra) == m_summary;
}

// The keypad's own fatal box, naming the device, the reason and the key; the error log gets
// the line the other ports give.
void Startup::keypadFailed(const QString &port, const QString &reason)
{
    // The error log gets the same line serialOpenFailure() gives the other ports, while the box
    // adds the device and the key's place.
    const StationError failure = serialOpenFailure(port, reason, key::KeypadPort);
    logFailure(QStringLiteral("Form_Load"), failure);
    MensagemErro(QStringLiteral("Falha na abertura da porta serial %1 definida para acionamento de teclado: %2 (%3)")
                     .arg(portAndDevice(port), reason, key::KeypadPort.place()),
                 FatalTitle);
    // StartupEnded, so run() does not show the fatal box a second time.
    throw StartupEnded();
}

void Startup::readReleaseAndBannerKeys()
{
    m_state.TransmissaoDesativada = key::TransmissionOff.on();
    if (m_state.TransmissaoDesativada) {
        QLabel *logica = m_window.lblLogica();
        logica->setText(QStringLiteral("WINSOCK OFF"));
        logica->show();
    }
    m_state.PastaLiberacao = key::ReleaseFolder.folder();
    // An empty release folder key is fatal, like the photo folder's; a folder that does not exist
    // is only reported at the end of the first phase.
    if (m_state.PastaLiberacao.isEmpty())
        throw settingError(ErrorNumber::None, QStringLiteral("Pasta de liberação não informada"), key::ReleaseFolder);
    m_state.VerificarDiasAcessoPeriodo = key::PeriodDays.on();
    m_state.NroCatraca = key::TurnstileNumber.value();
    // Text that is not a number leaves the window where it is; the clamp to ±1e9 keeps the int
    // conversion within range before twips() converts it.
    if (const std::optional<double> top = numberIn(key::WindowTop.value()))
        m_window.move(m_window.x(), twips(int(std::clamp(*top, -1e9, 1e9))));
    if (const std::optional<double> left = numberIn(key::WindowLeft.value()))
        m_window.move(twips(int(std::clamp(*left, -1e9, 1e9))), m_window.y());
    m_state.IntervaloLetreiro = key::BannerInterval.value();
    m_state.PassadaLetreiro = key::BannerStep.value();
    m_state.ArquivoLiberacao = localPath(key::ReleaseFile.value().trimmed());
    // The banner interval and step are stored as text first; setBannerInterval() checks
    // IntervaloLetreiro afterwards, so it must come after the assignments above.
    readKeypadCodes();
    m_state.SemBeepIdentificacao = key::NoIdentificationBeep.on();
    m_state.FinalizarNoRebote = key::FinishOnRebound.on();
    setBannerInterval();
}

void Startup::readKeypadCodes()
{
    m_state.CodigosTeclaApagar = key::keyCode(QStringLiteral("apagar")).value();
    // digit % 10 turns 10 into "0": CodigosTeclaDigito[0..8] hold the codes of keys "1" to "9" and
    // CodigosTeclaDigito[9] holds the code of "0".
    for (int digit = 1; digit <= 10; ++digit)
        m_state.CodigosTeclaDigito[digit - 1] = key::keyCode(QString::number(digit % 10)).value();
    m_state.CodigosTeclaEnter = key::keyCode(QStringLiteral("ENTER")).value();
}

// Timer3's period. Any whole number of milliseconds works; 0 leaves the timer without ticks.
void Startup::setBannerInterval()
{
    const QString written = m_state.IntervaloLetreiro;
    const auto invalid = [&written](int number, const QString &problem) {
        return settingError(number, QStringLiteral("Intervalo do letreiro %1: \"%2\"").arg(problem, written),
                            key::BannerInterval);
    };
    // Worked cases: "250.5" rounds half to even to 250; "-0.4" rounds to -0, which is not below 0,
    // so the timer stops; "abc" throws TypeMismatch and "3e9" throws Overflow, both reaching
    // run()'s fatal box.
    const std::optional<double> value = numberIn(written);
    if (!value)
        throw invalid(ErrorNumber::TypeMismatch, QStringLiteral("não é um número de milissegundos"));
    const double milliseconds = std::nearbyint(*value);
    if (milliseconds < 0)
        throw invalid(ErrorNumber::InvalidPropertyValue, QStringLiteral("negativo"));
    if (milliseconds > std::numeric_limits<int>::max())
        throw invalid(ErrorNumber::Overflow, QStringLiteral("grande demais"));
    if (milliseconds == 0)
        m_window.deviceTickTimer()->stop();
    else
        m_window.deviceTickTimer()->start(int(milliseconds));
}

void Startup::openPort(StationPorts::Port which, const SerialPortSetup &setup, const SettingKey &portKey)
{
    QString error;
    // A failure is logged before it is thrown, and run() then shows it in the fatal box naming
    // portKey.
    if (m_ports.open(which, setup, &error))
        return;
    const StationError failure = serialOpenFailure(setup.port, error, portKey);
    logFailure(QStringLiteral("Form_Load"), failure);
    throw failure;
}

void Startup::systemBox(const QString &text, const QString &title, BoxIcon icon)
{
    // Only the two icons are used; any BoxIcon other than Critical shows as a warning.
    QMessageBox box(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning, title, text,
                    QMessageBox::Ok);
    execModal(box);
}

} // namespace core
