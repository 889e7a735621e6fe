/*
 * Runs the station's start-up steps in a fixed order and then starts Timer1. Each step either
 * starts a configured device family through the registry or calls one of this class's own steps
 * under the error trap, which reports failures under "Form_Load" and the step's name. A step can
 * end the program; run() then stops at once. After that, each Timer1 tick blinks the reader
 * warning, and on its first run it starts FirstTickFamily.
 */
#include "devices/DeviceStartup.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "core/ProgramExit.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/startup/Startup.h"
#include "core/startup/StartupServices.h"
#include "core/StationDevices.h"
#include "core/StationState.h"
#include "devices/Registry.h"
#include "handoff/FaceMailbox.h"
#include "handoff/UdpCommandListener.h"

#include <QFileInfo>
#include <QLabel>
#include <QSqlQuery>
#include <utility>

using core::Screen;
using handoff::DeviceFamily;

namespace devices {

namespace {

// The exit code used when the face program named by the setting is not found.
constexpr int FaceProgramMissingExitCode = 1;

} // namespace

// The order of the start-up; a family not configured has no device and is passed over.
const DeviceStartup::Step DeviceStartup::Steps[] = {
    {"UDP", std::nullopt, &DeviceStartup::openCommandListener},
    {"TimerAbrir", std::nullopt, &DeviceStartup::startRemoteReleasePoll},
    {"TimerAtiva2", std::nullopt, &DeviceStartup::startEnrolmentSensor},
    {"Henry", DeviceFamily::Henry, nullptr},
    {"Toletus", DeviceFamily::Toletus, nullptr},
    {"Quiveltor", std::nullopt, &DeviceStartup::startFaceProgram},
    {"Actuar", DeviceFamily::Actuar, nullptr}, // only named: it connects per release
    {"Control iD", DeviceFamily::ControlId, nullptr},
    {"Check-in", std::nullopt, &DeviceStartup::testCheckinStore},
    {"Tupã", DeviceFamily::Tupa, nullptr},
    {"Tecnibra", DeviceFamily::Tecnibra, nullptr},
    {"SystemTech", DeviceFamily::SystemTech, nullptr},
    {"BufferDigitais", std::nullopt, &DeviceStartup::resetTemplateBuffer},
    {"LblTempo", std::nullopt, &DeviceStartup::showClassLogValidation},
    {"Intelbras", DeviceFamily::Intelbras, nullptr},
};

DeviceStartup::DeviceStartup(core::MainWindow &window, Registry &registry, core::StationDevices &devices,
                             core::StartupServices &services, handoff::UdpCommandListener &listener,
                             quint16 commandPort, Timers timers, core::StationState &state)
    : m_window(window)
    , m_registry(registry)
    , m_devices(devices)
    , m_services(services)
    , m_listener(listener)
    , m_commandPort(commandPort)
    , m_timers(timers)
    , m_state(state)
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(Timer1Ms);
    // Each timeout runs Timer1_Timer; the timer itself is only started once run() has finished
    // every step.
    QObject::connect(&m_timer1, &QTimer::timeout, [this] { Timer1_Timer(); });
}

bool DeviceStartup::run()
{
    for (const Step &step : Steps) {
        // A family step goes straight to the registry; an own step runs inside trapErrors, so a
        // failure there is reported and start-up goes on.
        if (step.family)
            m_registry.start(*step.family);
        else
            core::trapErrors(QStringLiteral("Form_Load"), QString::fromUtf8(step.name),
                             [this, &step] { (this->*step.own)(); });
        // Checked after every step, so once a step ends the program, later steps and Timer1 do not
        // start.
        if (m_ended)
            return false;
    }
    m_timer1.start();
    return true;
}

// The broadcast sender is the real-time broadcast's own; this is the command listener.
void DeviceStartup::openCommandListener()
{
    // With broadcasting disabled, no command port is opened.
    if (m_state.TransmissaoDesativada)
        return;
    // A port that cannot be opened is only logged; start-up goes on without commands.
    if (!m_listener.listen(m_commandPort))
        core::logError(QStringLiteral("Form_Load"),
                       QStringLiteral("porta UDP %1 de comandos indisponível").arg(m_commandPort));
}

void DeviceStartup::startRemoteReleasePoll()
{
    m_timers.remoteReleasePoll.start();
}

void DeviceStartup::startEnrolmentSensor()
{
    const bool twoReaders = core::key::TwoReaders.on();
    // With no fingerprint device, the only effect is a notice, and only when two readers are
    // configured.
    if (!m_devices.fingerprints) {
        if (twoReaders)
            showInfo(core::notAvailable(QStringLiteral("Leitor biométrico de cadastro")));
        return;
    }
    if (twoReaders)
        m_devices.fingerprints->startEnrolmentSensorSetup();
    else
        m_devices.fingerprints->clearEnrolmentSensor();
}

void DeviceStartup::startFaceProgram()
{
    const QString written = core::key::FaceProgramFolder.written().trimmed();
    // An empty folder setting means no face program, and the step does nothing.
    if (written.isEmpty())
        return;
    const QString program = core::key::FaceProgramFolder.folder() + FaceProgram;
    // The box names the folder as written in the setting; the check itself uses the folder() path.
    if (!QFileInfo(program).isFile()) {
        core::Startup::systemBox(QStringLiteral("Falha na localização do arquivo '%1%2'").arg(written, FaceProgram),
                                 core::Startup::StationTitle, core::Startup::BoxIcon::Critical);
        m_ended = true;
        // m_ended is set first so that run() returns false after this step.
        core::endProgram(FaceProgramMissingExitCode);
        return;
    }
    // The flag, the emptied mailbox key and the face poll are all set up before the program is
    // launched. A launch that fails is only logged and leaves them in place.
    m_state.ProgramaFaceIniciado = true;
    core::SaveSetting(handoff::FaceMailbox::Application, handoff::FaceMailbox::Section, handoff::FaceMailbox::Key, {});
    m_timers.facePoll.start();
    if (!m_services.startProgram(program, {FaceArgument}))
        core::logError(QStringLiteral("Form_Load"),
                       QStringLiteral("o programa {%1} não pôde ser iniciado").arg(program));
}

void DeviceStartup::testCheckinStore()
{
    if (core::key::CheckinOff.on()) {
        showInfo(QStringLiteral("Check-in desativado."));
        return;
    }
    // Only the CheckIn column of the first licence row is read; with no row, or a blank value,
    // check-in stays off.
    QSqlQuery licence = core::runQuery(QStringLiteral("SELECT CheckIn FROM \"licença\" LIMIT 1"));
    if (!licence.next())
        return;
    const QString suffix = licence.value(0).toString().trimmed();
    if (suffix.isEmpty())
        return;
    // Stored lower-cased even when there is no check-in store or the suffix is refused below.
    m_state.SufixoCheckin = suffix.toLower();
    core::CheckinStore *store = m_devices.checkin;
    if (!store)
        return;
    if (!core::CheckinStore::suffixUsable(m_state.SufixoCheckin)) {
        core::logError(QStringLiteral("Form_Load"),
                       QStringLiteral("sufixo do check-in {%1} não pode nomear tabelas: use a-z, 0-9 e _")
                           .arg(m_state.SufixoCheckin));
        return;
    }
    // Check-in becomes active only when the connection works and its table exists.
    if (store->ConectaCheckin(false) && store->ExisteTabelaCheckin()) {
        m_state.CheckinAtivo = true;
        showInfo(QStringLiteral("Check-in conectado {%1} %2")
                     .arg(m_state.SufixoCheckin, core::Clock::timeText()));
    }
    // Reached after every connection attempt, whether it worked or not, so the store is left
    // disconnected after the test.
    store->DesconectaCheckin();
}

// The buffer itself is loaded after the first activation.
void DeviceStartup::resetTemplateBuffer()
{
    if (m_devices.fingerprints)
        m_devices.fingerprints->clearBuffer();
}

void DeviceStartup::showClassLogValidation()
{
    // Shows the tolerances only when class-log validation is on; otherwise the label is left as it
    // is.
    if (m_state.ValidarHorarioPorLogTurmas)
        m_window.setLabel(Screen::Label::Tempo,
                          QStringLiteral("Validação de horarios via log, %1 minutos antes e %2 minutos depois.")
                              .arg(m_state.ToleranciaEntradaTurma)
                              .arg(m_state.ToleranciaSaidaTurma));
}

void DeviceStartup::Timer1_Timer()
{
    // Both steps share one error trap, so a failure in the blink skips the family start for this
    // tick.
    core::trapErrors(QStringLiteral("Timer1_Timer"), [this] {
        blinkReaderWarning();
        startFirstTickFamily();
    });
}

void DeviceStartup::blinkReaderWarning()
{
    QLabel *warning = m_window.lblAvisoL();
    if (warning->isHidden())
        return;
    QPalette palette = warning->palette();
    // Any colour other than red becomes red, so the warning alternates between red and black on
    // each tick.
    const bool red = palette.color(QPalette::WindowText) == QColor(Qt::red);
    palette.setColor(QPalette::WindowText, red ? Qt::black : Qt::red);
    warning->setPalette(palette);
}

// Once: the family's loop runs inside this tick for the rest of the run.
void DeviceStartup::startFirstTickFamily()
{
    // The flag is set before the family starts, so a tick that fires while the family's loop runs
    // returns here.
    if (std::exchange(m_firstTickDone, true))
        return;
    m_registry.start(FirstTickFamily);
}

void DeviceStartup::showInfo(const QString &text)
{
    m_window.setLabel(Screen::Label::InfoExtra, text);
}

} // namespace devices
