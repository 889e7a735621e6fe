/*
 * Builds both sessions' settings from the stored keys and starts them, the second only alongside
 * the main one. Release actions go through a separate client, m_release, using each session's
 * address and current session, so stop and abortReleases reach them separately from the sessions'
 * chains. Each action's result lands in a ReleaseActions that the caller holds and the callbacks
 * share.
 */
#include "biometrics/controlid/ControlIdTerminals.h"

#include "biometrics/controlid/ControlIdKeys.h"
#include "core/Clock.h"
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
    // Without a main address neither terminal starts, even when a second address is given.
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

// An action reaches its terminal with a success status.
void ControlIdTerminals::release(ControlIdSession &session, const QString &body,
                                 const std::shared_ptr<ReleaseActions> &actions)
{
    // pending is raised before the post and lowered in the callback, so it reaches 0 once every
    // action has ended. A status of 204 counts as reached, 404 becomes a failure, and no answer at
    // all records the client's error.
    ++actions->pending;
    m_release.post(
        session.address(), {ActionsPage, body}, session.session(),
        [actions, address = session.address()](const ControlIdClient::Outcome &outcome) {
            --actions->pending;
            if (outcome.answered && outcome.status / 100 == 2)
                actions->reached << address;
            else if (outcome.answered)
                actions->failures
                    << QStringLiteral("terminal %1 respondeu HTTP %2 à liberação").arg(address).arg(outcome.status);
            else
                actions->failures << QStringLiteral("terminal %1: %2").arg(address, outcome.error);
        });
}

std::shared_ptr<const ReleaseActions> ControlIdTerminals::EnviaLiberacaoControlID()
{
    auto actions = std::make_shared<ReleaseActions>();
    const QString command = biometrics::key::ControlIdReleaseCommand.value();
    const QString body = releaseBody(command);
    // The label shows the configured command next to the body it chose.
    m_screen.setLabel(core::Screen::Label::InfoExtra, command + QStringLiteral(" - ") + body);
    const QString now = core::Clock::dateTimeText();
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(1, now + QStringLiteral(" A: ") + body + QStringLiteral("\r\n"));
    // The session may be empty when the login failed or has not yet answered; the post still goes
    // out with it.
    release(m_main, body, actions);
    // The second terminal is skipped when its address key is empty; the caller then sees one
    // action.
    if (biometrics::key::ControlIdSecondAddress.value().isEmpty())
        return actions;
    // The second terminal's action goes out whatever becomes of the main one's.
    const QString secondBody = secondReleaseBody(biometrics::key::ControlIdSecondReleaseCommand.value(), body);
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(2, now + QStringLiteral(" B: ") + secondBody + QStringLiteral("\r\n"));
    release(m_second, secondBody, actions);
    return actions;
}

void ControlIdTerminals::abortReleases()
{
    m_release.abortPending();
}

} // namespace biometrics::controlid
