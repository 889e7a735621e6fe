#pragma once

#include "biometrics/controlid/ControlIdSession.h"

#include <QStringList>
#include <memory>

namespace biometrics::controlid {

// What became of a release's actions, one per terminal, filled in as each ends.
struct ReleaseActions
{
    int pending = 0;      // actions not ended yet
    QStringList reached;  // the terminals that answered with success
    QStringList failures; // why each other one did not
};

// The HTTP side of the Control iD terminals: both terminals' sessions, set up at start, and the
// release action sent to them with whatever session each holds.
class ControlIdTerminals
{
public:
    // state holds the PC's address sent to the terminals.
    ControlIdTerminals(ControlIdSession::Parts parts, const core::StationState &state,
                       int timeLimitMs = ControlIdClient::TimeLimitMs);

    // Logs in to the main terminal and, when one is configured, the second one, then sets
    // them up; the ports are the push server's.
    void start(const QString &mainAddress, const QString &secondAddress, const QString &mainPort,
               const QString &secondPort);
    void stop();

    // The release action to the main terminal and, when configured, to the second one.
    std::shared_ptr<const ReleaseActions> EnviaLiberacaoControlID();
    // The actions still unanswered are aborted, their connections closed; each ends failed.
    void abortReleases();

    ControlIdSession &main() { return m_main; }
    ControlIdSession &second() { return m_second; }
    const ControlIdSession &main() const { return m_main; }
    const ControlIdSession &second() const { return m_second; }

private:
    ControlIdSession::Settings settings(const QString &address, const QString &port) const;
    void release(ControlIdSession &session, const QString &body, const std::shared_ptr<ReleaseActions> &actions);

    core::Screen &m_screen;
    const core::StationState &m_state;
    ControlIdSession m_main;
    ControlIdSession m_second;
    ControlIdClient m_release;
};

} // namespace biometrics::controlid
