#include "biometrics/controlid/ControlIdTerminals.h"

#include "biometrics/controlid/ControlIdKeys.h"
#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/NetworkProbe.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/StationState.h"

namespace biometrics::controlid {

ControlIdTerminals::ControlIdTerminals(ControlIdSession::Parts parts, const core::StationState &state, int timeLimitMs)
    : m_screen(parts.screen)
    , m_state(state)
    , m_main(ControlIdSession::Terminal::Main, parts, timeLimitMs)
    , m_second(ControlIdSession::Terminal::Second, parts, timeLimitMs)
    , m_release(timeLimitMs)
{
}

ControlIdSession::Settings ControlIdTerminals::settings(const QString &address, const QString &port) const
{
    ControlIdSession::Settings s;
    s.address = address;
    s.port = port;
    s.forcedPcAddress = biometrics::key::ControlIdForcedPcAddress.value();
    // The address the start-up read; without one, the PC's address is read again. A station told
    // not to read it has none.
    if (!core::key::SkipAddressCheck.on())
        s.localPcAddress = [&state = m_state] {
            return state.IpLocal.isEmpty() ? core::currentIpLocal() : state.IpLocal;
        };
    s.user = biometrics::key::ControlIdUser.value();
    s.password = biometrics::key::ControlIdPassword.value();
    s.stationIdentifies = core::key::OnlineBiometrics.on();
    s.operationMode = biometrics::key::ControlIdOperationMode.value();
    return s;
}

void ControlIdTerminals::start(const QString &mainAddress, const QString &secondAddress, const QString &mainPort,
                               const QString &secondPort)
{
    if (mainAddress.isEmpty())
        return;
    m_main.InicializaCatracaControlID(settings(mainAddress, mainPort));
    if (!secondAddress.isEmpty())
        m_second.InicializaCatracaControlID(settings(secondAddress, secondPort));
}

void ControlIdTerminals::stop()
{
    m_main.stop();
    m_second.stop();
    m_release.dropPending();
}

void ControlIdTerminals::release(ControlIdSession &session, const QString &body, const QString &procedure)
{
    m_release.post(session.address(), {ActionsPage, body}, session.session(),
                   [procedure, address = session.address()](const ControlIdClient::Outcome &outcome) {
                       if (!outcome.answered)
                           core::logError(procedure, QStringLiteral("Control iD %1: %2").arg(address, outcome.error));
                   });
}

void ControlIdTerminals::EnviaLiberacaoControlID()
{
    const QString command = biometrics::key::ControlIdReleaseCommand.value();
    const QString body = releaseBody(command);
    m_screen.setLabel(core::Screen::Label::InfoExtra, command + QStringLiteral(" - ") + body);
    const QString now = core::Clock::dateTimeText();
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(1, now + QStringLiteral(" A: ") + body + QStringLiteral("\r\n"));
    release(m_main, body, QStringLiteral("EnviaLiberacaoControlID"));
    if (biometrics::key::ControlIdSecondAddress.value().isEmpty())
        return;
    // The second terminal's action goes out whatever became of the main one's.
    const QString secondBody = secondReleaseBody(biometrics::key::ControlIdSecondReleaseCommand.value(), body);
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(2, now + QStringLiteral(" B: ") + secondBody + QStringLiteral("\r\n"));
    release(m_second, secondBody, QStringLiteral("EnviaLiberacaoControlID_AUX"));
}

} // namespace biometrics::controlid
