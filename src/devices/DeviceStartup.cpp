#include "devices/DeviceStartup.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/MainWindow.h"
#include "core/ProgramExit.h"
#include "core/SettingKeys.h"
#include "core/SettingsArea.h"
#include "core/Startup.h"
#include "core/StartupServices.h"
#include "core/StationDevices.h"
#include "core/StationState.h"
#include "devices/Registry.h"
#include "handoff/FaceMailbox.h"
#include "handoff/UdpCommandListener.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <exception>
#include <utility>

using core::Screen;
using handoff::DeviceFamily;

namespace devices {

namespace {

constexpr int FaceProgramMissingExitCode = 1;
const QString DefaultControlIdPort = QStringLiteral("3001");
const QString DefaultControlIdAuxPort = QStringLiteral("3002");

// A port setting, or its default when the setting is not a port number.
QString portOrDefault(const QString &setting, const QString &fallback)
{
    const std::optional<quint16> port = DeviceStartup::portNumber(setting);
    return port ? QString::number(*port) : fallback;
}

// FormControlID: shown while the Control iD terminals are set up.
class ControlIdStatusWindow : public QDialog
{
public:
    ControlIdStatusWindow()
    {
        setObjectName(QStringLiteral("FormControlID"));
        setWindowTitle(QStringLiteral("Iniciando conexão com equipamentos ControlID"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(
            new QLabel(QStringLiteral("Inicializando serviço e aguardando configuração dos equipamentos..."), this));
    }
};

} // namespace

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
    QObject::connect(&m_timer1, &QTimer::timeout, [this] { Timer1_Timer(); });
}

std::optional<quint16> DeviceStartup::portNumber(const QString &setting)
{
    bool ok = false;
    const uint port = setting.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

bool DeviceStartup::run()
{
    core::trapErrors("Form_Load", "UDP", [this] { openCommandListener(); });
    m_timers.remoteReleasePoll.start();
    core::trapErrors("Form_Load", "TimerAtiva2", [this] { startEnrolmentSensor(); });
    core::trapErrors("Form_Load", "Henry", [this] { startHenry(); });
    core::trapErrors("Form_Load", "Toletus", [this] { startToletus(); });
    if (!startFaceProgram())
        return false;
    core::trapErrors("Form_Load", "Actuar", [this] { startActuar(); });
    core::trapErrors("Form_Load", "Control iD", [this] { startControlId(); });
    core::trapErrors("Form_Load", "Check-in", [this] { testCheckinStore(); });
    core::trapErrors("Form_Load", "Tupã", [this] { startTupa(); });
    core::trapErrors("Form_Load", "Tecnibra", [this] { startTecnibra(); });
    core::trapErrors("Form_Load", "SystemTech", [this] { startSystemTech(); });
    core::trapErrors("Form_Load", "BufferDigitais", [this] { resetTemplateBuffer(); });
    core::trapErrors("Form_Load", "LblTempo", [this] { showClassLogValidation(); });
    core::trapErrors("Form_Load", "Intelbras", [this] { startIntelbras(); });
    m_timer1.start();
    return true;
}

// The broadcast sender is the real-time broadcast's own; this is the command listener.
void DeviceStartup::openCommandListener()
{
    if (m_state.TransmissaoDesativada)
        return;
    if (!m_listener.listen(m_commandPort))
        core::logError(QStringLiteral("Form_Load"),
                       QStringLiteral("porta UDP %1 de comandos indisponível").arg(m_commandPort));
}

void DeviceStartup::startEnrolmentSensor()
{
    const bool twoReaders = core::key::TwoReaders.on();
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

void DeviceStartup::startHenry()
{
    m_state.IpHenry = core::key::HenryAddress.value();
    m_state.PortaHenry = core::key::HenryPort.value();
    if (m_state.IpHenry.isEmpty())
        return;
    if (!portNumber(m_state.PortaHenry)) {
        core::logError(QStringLiteral("Form_Load"),
                       QStringLiteral("catraca Henry %1 sem porta de comunicação válida {%2}")
                           .arg(m_state.IpHenry, m_state.PortaHenry));
        return;
    }
    m_registry.start(DeviceFamily::Henry);
}

void DeviceStartup::startToletus()
{
    m_registry.start(DeviceFamily::Toletus);
}

bool DeviceStartup::startFaceProgram()
{
    const QString written = core::key::FaceProgramFolder.written().trimmed();
    if (written.isEmpty())
        return true;
    const QString program = core::key::FaceProgramFolder.folder() + FaceProgram;
    if (!QFileInfo(program).isFile()) {
        core::Startup::systemBox(QStringLiteral("Falha na localização do arquivo '%1%2'").arg(written, FaceProgram),
                                 core::Startup::StationTitle, core::Startup::BoxIcon::Critical);
        core::endProgram(FaceProgramMissingExitCode);
        return false;
    }
    m_state.ProgramaFaceIniciado = true;
    core::SaveSetting(handoff::FaceMailbox::Application, handoff::FaceMailbox::Section, handoff::FaceMailbox::Key, {});
    m_timers.facePoll.start();
    if (!m_services.startProgram(program, {FaceArgument}))
        core::logError(QStringLiteral("Form_Load"),
                       QStringLiteral("o programa {%1} não pôde ser iniciado").arg(program));
    return true;
}

// The Actuar connection is made per release; its start only names it.
void DeviceStartup::startActuar()
{
    m_registry.start(DeviceFamily::Actuar);
}

void DeviceStartup::startControlId()
{
    const QString address = core::key::ControlIdAddress.value();
    if (address.isEmpty())
        return;
    ControlIdStatusWindow status;
    status.show();
    QCoreApplication::processEvents();

    m_state.PortaControlID = portOrDefault(core::key::ControlIdMainPort.value(), DefaultControlIdPort);
    m_state.PortaControlIDAux = portOrDefault(core::key::ControlIdSecondPort.value(), DefaultControlIdAuxPort);
    m_window.addLogLine(
        1, QStringLiteral("%1 IP CONTROL ID = %2 porta %3\r\n").arg(core::Clock::dateTimeText(), address, m_state.PortaControlID));
    m_registry.start(DeviceFamily::ControlId); // the second terminal with it
    QCoreApplication::processEvents();

    const QString second = core::key::ControlIdSecondAddress.value();
    if (!second.isEmpty())
        m_window.addLogLine(2, QStringLiteral("%1 IP CONTROL ID AUX = %2 porta %3\r\n")
                                   .arg(core::Clock::dateTimeText(), second, m_state.PortaControlIDAux));
    status.close();
    QCoreApplication::processEvents();
}

void DeviceStartup::testCheckinStore()
{
    if (core::key::CheckinOff.on()) {
        showInfo(QStringLiteral("Check-in desativado."));
        return;
    }
    QSqlQuery licence = core::runQuery(QStringLiteral("SELECT CheckIn FROM \"licença\" LIMIT 1"));
    if (!licence.next())
        return;
    const QString suffix = licence.value(0).toString().trimmed();
    if (suffix.isEmpty())
        return;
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
    if (store->ConectaCheckin(false) && store->ExisteTabelaCheckin()) {
        m_state.CheckinAtivo = true;
        showInfo(QStringLiteral("Check-in conectado {%1} %2")
                     .arg(m_state.SufixoCheckin, core::Clock::timeText()));
    }
    store->DesconectaCheckin();
}

void DeviceStartup::startTupa()
{
    m_registry.start(DeviceFamily::Tupa);
}

void DeviceStartup::startTecnibra()
{
    m_registry.start(DeviceFamily::Tecnibra);
}

void DeviceStartup::startSystemTech()
{
    const QString address = core::key::SystemTechAddress.value();
    if (address.isEmpty())
        return;
    m_state.SystemTechAtivo = true;
    const QString port = core::key::SystemTechPort.value();
    showInfo(QStringLiteral("Solicitando conexão systemtec ... %1 %2").arg(address, port));
    m_registry.start(DeviceFamily::SystemTech);
}

// The buffer itself is loaded after the first activation.
void DeviceStartup::resetTemplateBuffer()
{
    if (m_devices.fingerprints)
        m_devices.fingerprints->clearBuffer();
}

void DeviceStartup::showClassLogValidation()
{
    if (m_state.ValidarHorarioPorLogTurmas)
        m_window.setLabel(Screen::Label::Tempo,
                          QStringLiteral("Validação de horarios via log, %1 minutos antes e %2 minutos depois.")
                              .arg(m_state.ToleranciaEntradaTurma)
                              .arg(m_state.ToleranciaSaidaTurma));
}

void DeviceStartup::startIntelbras()
{
    m_state.IpIntelbras = core::key::IntelbrasAddress.value();
    if (m_state.IpIntelbras.isEmpty())
        return;
    m_state.PortaLocalIntelbras = core::key::IntelbrasLocalPort.value();
    m_state.UsuarioIntelbras = core::key::IntelbrasUser.value();
    m_state.SenhaIntelbras = core::key::IntelbrasPassword.value();
    m_registry.start(DeviceFamily::Intelbras);
    m_window.picture3()->show();
}

void DeviceStartup::Timer1_Timer()
{
    core::trapErrors(QStringLiteral("Timer1_Timer"), [this] {
        blinkReaderWarning();
        startTopdata();
    });
}

void DeviceStartup::blinkReaderWarning()
{
    QLabel *warning = m_window.lblAvisoL();
    if (warning->isHidden())
        return;
    QPalette palette = warning->palette();
    const bool red = palette.color(QPalette::WindowText) == QColor(Qt::red);
    palette.setColor(QPalette::WindowText, red ? Qt::black : Qt::red);
    warning->setPalette(palette);
}

// Once: the Topdata loop runs inside this tick for the rest of the run.
void DeviceStartup::startTopdata()
{
    if (std::exchange(m_topdataStarted, true))
        return;
    m_registry.start(DeviceFamily::Topdata);
}

void DeviceStartup::showInfo(const QString &text)
{
    m_window.setLabel(Screen::Label::InfoExtra, text);
}

} // namespace devices
