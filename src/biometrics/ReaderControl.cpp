/*
 * Shares the PC's reader with the enrolment program. A timer reads the enrolment flag from the
 * settings area and switches the reader off while it reads "S". It switches the reader back on
 * once the flag is cleared, after a pause following a failed start, and forwards any face command
 * left in the mailbox. A second timer stops itself on its first tick, then sets the enrolment
 * sensor or shows the warning label.
 */
#include "biometrics/ReaderControl.h"

#include "biometrics/EngineState.h"
#include "biometrics/FingerprintCapture.h"
#include "biometrics/Fingerprints.h"
#include "core/Clock.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"

#include <QLabel>

namespace biometrics {

ReaderControl::ReaderControl(Parts parts) : m_parts(std::move(parts))
{
    m_timerVerificaLeitor.setObjectName(QStringLiteral("TimerVerificaLeitor"));
    m_timerVerificaLeitor.setInterval(TimerVerificaLeitorMs);
    QObject::connect(&m_timerVerificaLeitor, &QTimer::timeout, [this] { TimerVerificaLeitor_Timer(); });
    m_timerAtiva2.setObjectName(QStringLiteral("TimerAtiva2"));
    m_timerAtiva2.setInterval(TimerAtiva2Ms);
    QObject::connect(&m_timerAtiva2, &QTimer::timeout, [this] { TimerAtiva2_Timer(); });
}

void ReaderControl::CmdStart_Click()
{
    m_parts.screen.setLabel(core::Screen::Label::Tpo, QStringLiteral("BIO ON"));
    m_parts.capture.Liga_Leitor();
}

void ReaderControl::CmdStop_Click()
{
    m_parts.screen.setLabel(core::Screen::Label::Tpo, QStringLiteral("BIO OFF"));
    m_parts.fingerprints.FinalizeGrFinger();
}

void ReaderControl::TimerVerificaLeitor_Timer()
{
    const bool cadastrando = core::GetSetting(SinalCadastrandoBiometria::Application,
                                              SinalCadastrandoBiometria::Section, SinalCadastrandoBiometria::Key)
                             == QLatin1String("S");
    // Only the two mismatches act: on while enrolling stops the reader, and off while not
    // enrolling starts it unless a failed start is too recent.
    if (m_parts.state.LeitorLigado && cadastrando)
        CmdStop_Click();
    else if (!m_parts.state.LeitorLigado && !cadastrando && retryDue())
        CmdStart_Click();
    const QString comando =
        core::GetSetting(CaixaComandoFacial::Application, CaixaComandoFacial::Section, CaixaComandoFacial::Key);
    // The mailbox is not cleared here, so a value left in it is passed on at every tick until it
    // is emptied.
    if (!comando.isEmpty() && m_parts.ExecutaComandoFacial)
        m_parts.ExecutaComandoFacial(comando);
}

// A start that failed is tried again only after a pause; a clock set back allows it at once.
bool ReaderControl::retryDue() const
{
    const QDateTime failed = m_parts.capture.lastFailedStart();
    if (!failed.isValid())
        return true;
    const qint64 elapsed = failed.secsTo(core::Clock::now());
    // If a start failed at 10:00:00, elapsed is 7 at 10:00:07 and there is no retry; at 10:00:10
    // one is due. A clock moved back gives a negative elapsed and allows it.
    return elapsed < 0 || elapsed >= RetryAfterFailureSeconds;
}

void ReaderControl::TimerAtiva2_Timer()
{
    m_timerAtiva2.stop();
    const QString fixed = core::key::EnrolmentSensor.value().trimmed();
    if (!fixed.isEmpty()) {
        m_parts.state.SENSOR_DE_CADASTRO = fixed.toUpper();
        return;
    }
    if (m_parts.lblAvisoL)
        m_parts.lblAvisoL->show();
}

} // namespace biometrics
