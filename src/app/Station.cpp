#include "app/Station.h"

#include "app/StationFamilies.h"
#include "core/ErrorLog.h"
#include "core/MessageBox.h"
#include "core/ProgramExit.h"
#include "core/SettingsSnapshot.h"
#include "core/SharedDatabase.h"
#include "core/StationDevices.h"
#include "core/StationState.h"
#include "decision/AccessLimits.h"
#include "devices/Device.h"
#include "handoff/HistoryRecord.h"

#include <QLabel>
#include <QLineEdit>

Station::Station(handoff::RealTimeBroadcast::Settings broadcastSettings, quint16 commandPort)
    : m_context(m_state, m_window)
    , m_serialPulse(handoff::SerialTurnstileSettings::read(), {&m_mscomm1, &m_mscommTeclado, &m_mscommActuar}, m_timers,
                    m_context)
    , m_dispatch(handoff::ReleaseSettings::read(), m_context, m_window, m_timers, m_serialPulse)
    , m_broadcast(std::move(broadcastSettings))
    , m_idleLine(m_serialPulse.settings(), &m_mscomm1, m_context)
    , m_accessEnd(accessEndSteps())
    , m_memberWindow({m_window, core::settingsSnapshot(), m_state,
                      [] { return core::SharedDatabase::PastaFotos(); },
                      [this](const QString &stamp, const QString &name, const QString &kind, const QString &photo,
                             const QString &situation) { m_broadcast.EnviaCarteirinha(stamp, name, kind, photo, situation); },
                      [this] { m_accessEnd.Fecha_Acesso(); }})
    , m_release(m_dispatch)
    , m_realTimeLog(m_broadcast)
    , m_passo(m_dispatch)
    , m_panels(m_window)
    , m_services{m_window,  m_release,  m_history, m_realTimeLog,  m_memberWindow, m_passo,
                 m_workoutCheck, m_otherUnits, m_panels, m_liveSettings, core::stationState(),
                 core::settingsSnapshot()}
    , m_decision(m_services, m_state)
    , m_pinBox({m_window.txtSenha(), m_window.picAsteriscos(), m_window.statusLabel(core::Screen::Label::Leitor)}, m_window,
               [this] { decide(); }, [this] { return m_decision.running(); })
    , m_registry(m_window)
    , m_manualRelease(m_dispatch, m_context, m_window)
    , m_toolbar({m_window, m_manualRelease, m_devices, [this] { m_lifecycle.Form_Unload(); }})
    , m_remoteRelease(m_manualRelease, m_context, m_window,
                      {[this] { m_toolbar.Fecha_ButtonClick(1); },
                       [this](const QString &comando) { ExecutaComandoFacial(comando); }})
    , m_commandListener([this](const QByteArray &datagram, const QHostAddress &sender) {
        m_remoteRelease.tcpSockAbre_DataArrival(datagram, sender);
    })
    , m_commandPort(commandPort)
    , m_lifecycle(m_window, m_devices, m_registry, m_faceSignal, [this] { m_memberWindow.unload(); })
    , m_clicks(m_window, m_devices, [this] { m_startupServices.MostraToleranciaCheckin(); })
    , m_timerAbrir(pollingTimer("TimerAbrir", 1000, [this] { m_remoteRelease.TimerAbrir_Timer(); }))
    , m_timerFace(pollingTimer("TimerFace", 100, [this] { TimerFace_Timer(); }))
    , m_timerHistorico(pollingTimer("TimerHistorico", handoff::HistoryRecord::RetryIntervalMs,
                                    [] { handoff::stationHistory().flush(handoff::HistoryRecord::Wait::Brief); }))
    , m_ports(m_mscomm1, m_mscommTeclado, m_mscommCartao, m_mscommActuar)
    , m_startupServices({pollingTimer("TimerRegistro", 300, [this] { if (m_cardProgram) m_cardProgram->TimerRegistro_Timer(); }),
                         pollingTimer("TimerCartao", 300, [this] { if (m_cardReader) m_cardReader->TimerCartao_Timer(); }),
                         pollingTimer("TimerTeclado", 100, [this] { if (m_keypad) m_keypad->TimerTeclado_Timer(); })},
                        *m_window.findChild<QLabel *>(QStringLiteral("LblCheckin")),
                        [this] { m_lifecycle.Form_Unload(); })
    , m_deviceStartup(m_window, m_registry, m_devices, m_startupServices, m_commandListener, m_commandPort,
                      {m_timerAbrir, m_timerFace})
{
    m_dispatch.setReleaseListener([this](const handoff::ReleaseDispatch::Released &released) {
        m_pinBox.noteRelease(released);
    });
    QObject::connect(&m_timers.timer2(), &QTimer::timeout, [this] { m_accessEnd.Timer2_Timer(); });
    QObject::connect(&m_window, &core::MainWindow::fechaButtonClicked,
                     [this](int button) { m_toolbar.Fecha_ButtonClick(button); });
}

Station::~Station() = default;

bool Station::start()
{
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

// The remote face commands belong to the facial terminals' enrolment.
void Station::ExecutaComandoFacial(const QString &comando)
{
    core::logError(QStringLiteral("ExecutaComandoFacial"),
                   core::notAvailable(QStringLiteral("Comando facial")) + QStringLiteral(": ") + comando);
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
}

void Station::buildDevices()
{
    const turnstiles::TopdataDriver::Parts topdata{m_window,
                                                    m_context,
                                                    m_pinBox,
                                                    m_window.findChild<QWidget *>(QStringLiteral("Command1")),
                                                    m_window.findChild<QLabel *>(QStringLiteral("LblApenasUsuarios")),
                                                    [this] { m_lifecycle.Form_Unload(); }};
    m_registry.build(stationFamilies(m_context, m_window, topdata));
    for (const auto &[family, device] : m_registry.devices())
        m_dispatch.plug(family, device);
    if (auto *topdataInner = dynamic_cast<core::TopdataInner *>(m_registry.device(handoff::DeviceFamily::Topdata)))
        m_devices.topdata = topdataInner;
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
