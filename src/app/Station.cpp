/*
 * Puts the station together, runs its start-up and takes it down in order. The constructor builds
 * the assemblies in a fixed sequence (release, decision, biometrics, devices), each taking
 * references to plain members and to assemblies built before it, then wires callbacks between them
 * and sets up the polling timers. Of those timers, the constructor itself starts only the
 * error-log and unsaved-settings ones. start() runs the start-up, writes what the journals hold,
 * and only then builds the readers and device families. Until start() builds them, the reader poll
 * ticks do nothing. decide() refuses identifications until the start-up says it is ready, and the
 * destructor unhooks global callbacks before closing journals and the error log.
 */
#include "app/Station.h"

#include "app/StationContext.h"
#include "app/StationStartup.h"
#include "biometrics/FingerprintCapture.h"
#include "biometrics/ReaderControl.h"
#include "biometrics/RemoteFaceCommands.h"
#include "checkin/CheckinSQL.h"
#include "checkin/PartnerPassJournal.h"
#include "core/ProgramExit.h"
#include "core/database/UnsettledWrites.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "core/window/MessageBox.h"
#include "decision/AccessDecision.h"
#include "decision/AccessLimits.h"
#include "devices/Registry.h"
#include "handoff/AccessEnd.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/CardReader.h"
#include "handoff/FaceMailbox.h"
#include "handoff/HeldLineWatch.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/RemoteRelease.h"
#include "handoff/SerialKeypad.h"
#include "handoff/SerialPulse.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

Station::Station(handoff::RealTimeBroadcast::Settings broadcastSettings, quint16 commandPort)
    : m_commandPort(commandPort)
{
    core::resetClose();
    // The order matters: buildDecision reads m_release's dispatch and broadcast, buildBiometrics
    // reads m_decision and m_pinBox, and buildDevices reads m_release, m_decision and
    // m_biometrics, so any reordering dereferences an empty unique_ptr.
    buildRelease(std::move(broadcastSettings));
    buildDecision();
    buildBiometrics();
    buildDevices();
    connectSignals();
    setUpTimers();
    m_errorLogRepeats.start();
    m_unsavedSettings.start();
    // A write that failed stays on the status line, whichever thread found it, until what failed
    // is written after all.
    core::setWriteFailureShown(
        [window = &m_window](const QString &text) {
            // A failure can be found on any thread, so both callbacks post the label change to the
            // window's thread through invokeMethod.
            QMetaObject::invokeMethod(window,
                                      [window, text] { window->setLabel(core::Screen::Label::InfoExtra, text); });
        },
        [window = &m_window](const QString &text) {
            QMetaObject::invokeMethod(window, [window, text] {
                // The line is cleared only if it still shows this failure's text, so a newer
                // message written meanwhile is kept.
                if (window->label(core::Screen::Label::InfoExtra) == text)
                    window->setLabel(core::Screen::Label::InfoExtra, QString());
            });
        });
}

void Station::buildRelease(handoff::RealTimeBroadcast::Settings broadcastSettings)
{
    // These two callbacks reach m_memberWindow and m_biometrics, which are only built later, so
    // they must not run before buildDecision and buildBiometrics.
    m_release = std::make_unique<ReleaseAssembly>(ReleaseAssembly::Parts{
        m_state, m_window, m_accessTurn, m_turnstileLine, m_keypadLine, m_actuarLine, m_timers, m_historyRecord,
        std::move(broadcastSettings), [this] { m_memberWindow->unload(); },
        [this](const QString &comando) { m_biometrics->faceCommands().ExecutaComandoFacial(comando); }});
}

void Station::buildDecision()
{
    // The key callback reaches m_pinBox, which is built at the end of this method; the member
    // window must not forward keys before then.
    m_memberWindow = std::make_unique<handoff::MemberInfoWindow>(handoff::MemberInfoWindow::Dependencies{
        m_window, m_snapshot, m_state, [this] { return m_database.PastaFotos(); },
        [this](const QString &stamp, const QString &name, const QString &kind, const QString &photo,
               const QString &situation) {
            m_release->broadcast().EnviaCarteirinha(stamp, name, kind, photo, situation);
        },
        [this] { m_release->accessEnd().Fecha_Acesso(); },
        [this](int key, const QString &text) { m_pinBox->typeKey(key, text); }});
    m_prescriptionCheck =
        std::make_unique<prescription::PrescriptionCheck>(m_window, m_printConfirmation, m_workoutPrint, &m_window);
    m_fingerprints = std::make_unique<biometrics::Fingerprints>(fingerprintParts());
    // Needs *m_fingerprints, so it comes after the line above.
    m_decision = std::make_unique<DecisionAssembly>(
        DecisionAssembly::Parts{m_window, m_release->dispatch(), m_release->broadcast(), m_historyRecord,
                                *m_memberWindow, *m_prescriptionCheck, m_sessionRecord, m_state, m_partnerClient,
                                m_dataCenter, *m_fingerprints, m_liveSettings, m_stationState, m_snapshot, m_database,
                                m_accessTurn});
    // Each identification the pin box completes goes to decide().
    m_pinBox =
        std::make_unique<handoff::PinBox>(handoff::PinBox::Controls{m_window.txtSenha(), m_window.picAsteriscos(),
                                                                    m_window.statusLabel(core::Screen::Label::Leitor)},
                                          m_window, [this] { decide(); });
    // A process-wide hook into this station's pin box; the destructor clears it before the pin box
    // is destroyed.
    core::setBoxTypedKeys([this](int key, const QString &text) { m_pinBox->typeKey(key, text); });
}

void Station::buildBiometrics()
{
    m_biometrics = std::make_unique<BiometricsAssembly>(
        BiometricsAssembly::Parts{*m_fingerprints, m_fingerprintControl, m_engineState, m_window, *m_pinBox,
                                  m_release->context(), *m_decision, m_database, m_stationState, m_dataCenter});
}

void Station::buildDevices()
{
    m_deviceParts = std::make_unique<DeviceAssembly>(DeviceAssembly::Parts{
        m_window, m_devices, m_faceSignal, *m_pinBox, *m_release, *m_decision, *m_biometrics, m_dataCenter,
        m_cardProgramPoll, m_cardReaderPoll, m_keypadPoll, m_remoteReleasePoll, m_facePoll, m_commandPort,
        [this] { m_memberWindow->unload(); }, m_stationState, m_database});
    // Cleared to nullptr in the destructor before the registry goes.
    m_window.deviceTick().setDevices(&m_deviceParts->registry());
}

void Station::connectSignals()
{
    // The station's own engine and check-in store by default; plugFingerprintEngine and
    // plugCheckinStore, called afterwards, overwrite these.
    m_devices.fingerprints = m_fingerprints.get();
    m_devices.checkin = &m_decision->checkinStore();
    m_fingerprints->setEnrolmentSensorSetup([this] { m_biometrics->readerControl().startEnrolmentSensorSetup(); });
    // Every release the dispatch sends is reported to the pin box.
    m_release->dispatch().setReleaseListener(
        [this](const handoff::ReleaseDispatch::Released &released) { m_pinBox->noteRelease(released); });
    m_pinBox->setDecidingQuery([this] { return deciding(); });
    m_pinBox->setTurn(&m_accessTurn);
    m_workoutPrint.setPrinter(&m_printedSheets);
    QObject::connect(&m_endSignals, &core::TerminationSignals::received, [this] { endOnSignal(); });
}

void Station::setUpTimers()
{
    // Names, sets the interval and connects each timer without starting it.
    const auto setUp = [](QTimer &timer, const char *name, int intervalMs, std::function<void()> tick) {
        timer.setObjectName(QString::fromLatin1(name));
        timer.setInterval(intervalMs);
        QObject::connect(&timer, &QTimer::timeout, std::move(tick));
    };
    setUp(m_remoteReleasePoll, "TimerAbrir", 1000, [this] { m_release->remoteRelease().TimerAbrir_Timer(); });
    setUp(m_facePoll, "TimerFace", 100, [this] { TimerFace_Timer(); });
    setUp(m_historyRetry, "TimerHistorico", handoff::HistoryRecord::RetryIntervalMs, [this] {
        m_historyRecord.flush(handoff::HistoryRecord::Wait::Brief);
        checkin::PartnerPassJournal::appendRefused();
        // Not within a decision, whose partner step reads the waiting passes and the table apart.
        if (!deciding())
            checkin::PartnerPassJournal::writeDue();
    });
    // m_readers is built by start(), so ticks before it do nothing.
    setUp(m_cardProgramPoll, "TimerRegistro", 300, [this] {
        if (m_readers)
            m_readers->cardProgram().TimerRegistro_Timer();
    });
    setUp(m_cardReaderPoll, "TimerCartao", 300, [this] {
        if (m_readers)
            m_readers->cardReader().TimerCartao_Timer();
    });
    setUp(m_keypadPoll, "TimerTeclado", 100, [this] {
        if (m_readers)
            m_readers->keypad().TimerTeclado_Timer();
    });
    setUp(m_errorLogRepeats, "TimerLogErros", 1000, [] { core::reportEndedRepeats(); });
    setUp(m_unsavedSettings, "TimerGravaIni", core::UnsavedSettingsRetryMs, [] { core::writeUnsavedSettings(); });
}

// Several branches dereference assemblies: DeviceStartup and OtherUnitsReload need m_deviceParts
// (built in the constructor), while the keypad and card reader port watches need m_readers, built
// only by start().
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
    case Timer::CardProgramPoll:
        return m_cardProgramPoll;
    case Timer::HistoryRetry:
        return m_historyRetry;
    case Timer::DeviceStartup:
        return m_deviceParts->timer1();
    case Timer::ReaderWatch:
        return m_biometrics->readerControl().timerVerificaLeitor();
    case Timer::EnrolmentSensorSetup:
        return m_biometrics->readerControl().timerAtiva2();
    case Timer::FingerFound:
        return m_biometrics->capture().timerAchei();
    case Timer::ErrorLogRepeats:
        return m_errorLogRepeats;
    case Timer::UnsavedSettings:
        return m_unsavedSettings;
    case Timer::OtherUnitsReload:
        return m_deviceParts->startupServices().otherUnitsReload().timer();
    case Timer::KeypadPortWatch:
        return m_readers->keypad().portWatch().timer();
    case Timer::CardReaderPortWatch:
        return m_readers->cardReader().portWatch().timer();
    case Timer::ActuarPortWatch:
        return m_release->actuarSensors().portWatch().timer();
    case Timer::TemplateBufferLoad:
        break;
    }
    // TemplateBufferLoad reaches here through the break, as would any value outside the enum.
    return m_fingerprints->timerBufDig();
}

void Station::tick(Timer which)
{
    // Emits the timer's timeout through the meta-object, so its connected slots run as on a real
    // tick whether or not the timer is running.
    QMetaObject::invokeMethod(&timer(which), "timeout");
}

devices::Device *Station::device(handoff::DeviceFamily family) const
{
    return m_deviceParts->registry().device(family);
}

bool Station::deciding() const
{
    // True whenever the access turn is not free.
    return !m_accessTurn.free();
}

handoff::ReleaseContext &Station::releaseContext()
{
    return m_release->context();
}

handoff::ReleaseDispatch &Station::releaseDispatch()
{
    return m_release->dispatch();
}

quint16 Station::commandPort() const
{
    // Asks the listener itself, so this reports the port actually open rather than m_commandPort
    // as requested.
    return m_release->commandListener().port();
}

const core::SerialLine &Station::serialLine(core::StationPorts::Port which) const
{
    return m_ports.line(which);
}

const turnstiles::ActuarSensors &Station::actuarSensors() const
{
    return m_release->actuarSensors();
}

// The close's waits draw from one deadline (core::beginClose()); the journals' disk threads are
// ended before the error log, so that what they left unwritten is in it.
Station::~Station()
{
    core::beginClose();
    // The devices' last words reach no summary of a start-up gone.
    if (m_deviceParts)
        m_deviceParts->registry().setStartupSummary({});
    // These global hooks capture this or the window, so they are removed before any member is
    // destroyed.
    core::setWriteFailureShown({});
    core::setBoxTypedKeys({});
    m_window.deviceTick().setDevices(nullptr);
    m_window.setMessageForwarder(nullptr);
    core::endUnsavedSettings();
    // What a journal's file refused is tried once more; what stays only in memory is said.
    m_historyRecord.close();
    checkin::PartnerPassJournal::finish();
    // The disk threads are ended after the journals have written what they could, and before the
    // error log they report into.
    m_historyRecord.endDisk();
    core::UnsettledWrites::endDisk();
    core::endErrorLog();
}

bool Station::start()
{
    // Set here rather than in the constructor, so a fingerprint engine plugged after construction
    // also receives the handler.
    if (m_devices.fingerprints)
        m_devices.fingerprints->setFingerHandler([this] { m_printConfirmation.set(); });
    m_startup = std::make_unique<core::Startup>(m_window, m_ports, m_deviceParts->startupServices(),
                                                m_timers.releaseTimeout(), m_snapshot, m_stationState, m_database);
    // On bad serial pulse settings serialPulseSettingsUsable has already ended the program with
    // code 1; either failure leaves m_started false.
    if (!m_startup->run() || !serialPulseSettingsUsable())
        return false;
    // What a killed run left in the history and pass journals goes in before anything else.
    m_historyRecord.flush();
    checkin::PartnerPassJournal::writeDue();
    m_historyRetry.start();
    m_release->heldLine().start();
    const core::StationState &state = m_stationState;
    // Built only now, after the start-up has run; from here the reader poll timers do real work.
    m_readers = std::make_unique<ReaderAssembly>(ReaderAssembly::Parts{
        m_turnstileLine, m_keypadLine, m_cardReaderLine, *m_pinBox, m_window, *m_release, m_timers, m_database, state});
    m_deviceParts->buildFamilies();
    // The clearing delay goes in whole seconds by integer division, e.g. 2500 ms becomes 2.
    m_pinBox->configure(state.CartaoModoTeclado, state.EnterAutomatico,
                        m_deviceParts->startupServices().pinClearingMs() / 1000);
    decision::VerificaLimiteDiarioPlano(m_stationState);
    devices::Registry &registry = m_deviceParts->registry();
    // The devices report start-up problems into the start-up's summary; the hooks are removed if
    // the device start fails, and again in the destructor.
    registry.setStartupSummary({[this](const QString &line) { return m_startup->addProblem(line); },
                                [this] { return m_startup->summaryShown(); }});
    // endOnSignal reads this to choose between closing the window and ending the program at once.
    m_started = m_deviceParts->start();
    if (m_started)
        m_startup->finish();
    else
        registry.setStartupSummary({});
    return m_started;
}

// The close event unloads the station: the Topdata loop leaves, the open access is finished and
// its history row written, and the program ends, its lock let go. During the start-up no access
// is open yet: the program just ends.
void Station::endOnSignal()
{
    if (m_started)
        m_window.close();
    else
        core::endProgram(0);
}

void Station::plugDevice(handoff::DeviceFamily family, devices::Device &device)
{
    m_deviceParts->registry().plug(family, device);
}

void Station::plugSensors(std::unique_ptr<biometrics::SensorBackend> sensors)
{
    // The control keeps only the raw pointer; m_sensors owns the backend, so it lives as long as
    // the station. get() is read before the move.
    m_fingerprintControl.setSensors(sensors.get());
    m_sensors = std::move(sensors);
}

void Station::plugFingerprintEngine(core::FingerprintEngine *engine)
{
    // Replaces what connectSignals set; a null engine is stored as given.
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
    // An empty error means the settings are usable; otherwise the message box is shown and the
    // program ends with code 1.
    const QString error = handoff::serialPulseSettingError(m_release->serialPulse().settings());
    if (error.isEmpty())
        return true;
    core::MensagemErro(error, handoff::SerialPulseErrorTitle);
    core::endProgram(1);
    return false;
}

// A face the mailbox held is taken by this tick; a word that waited for it goes out now.
void Station::TimerFace_Timer()
{
    // The mailbox exists only after start(), but the held signal is delivered on every tick.
    if (m_readers)
        m_readers->faceMailbox().TimerFace_Timer();
    m_faceSignal.deliverHeld();
}

void Station::decide()
{
    // Until the database is open and the settings are loaded nothing can be decided.
    if (!m_startup || !m_startup->ready()) {
        // The typed identification is dropped rather than kept for later.
        core::logError(QStringLiteral("TESTA_ACESSO"),
                       QStringLiteral("Identificação recebida antes do fim da inicialização"));
        m_window.txtSenha()->clear();
        return;
    }
    m_decision->decision().TESTA_ACESSO();
}

biometrics::Fingerprints::Parts Station::fingerprintParts()
{
    // The callbacks read the database folder, whether the window's lblApenasUsuarios label is
    // shown, re-enable AttDigitaisButton, and show a fingerprint picture in img.
    return {m_fingerprintControl,
            m_engineState,
            m_window,
            [this] { return m_database.PastaBancoDados(); },
            [this] { return !m_window.lblApenasUsuarios()->isHidden(); },
            [this] { m_window.fechaButton(core::MainWindow::AttDigitaisButton)->setEnabled(true); },
            [this](const QImage &picture) { m_window.img()->setPixmap(QPixmap::fromImage(picture)); }};
}
