#pragma once

#include "DayFolder.h"

#include "fakes/controlid/ControlIdPeer.h"
#include "fakes/controlid/ControlIdPushPeer.h"

#include <memory>

namespace scenarios {

// A Control iD terminal in online mode: its HTTP pages (where the station logs in and sends
// its release actions) and its push connection to the station's port, on which it posts the
// people it identified and reads the station's answers.
class TerminalPush
{
public:
    TerminalPush(); // throws std::runtime_error when no port is free

    DayFolder::Settings settings() const;
    // The terminal (re)connects to the station's push port; false when it could not.
    bool connect();
    bool connected() const { return m_peer && m_peer->connected(); }
    void identify(const QString &personCode);
    // Answers so far on this connection.
    int answers() const { return m_peer ? m_peer->answers() : 0; }
    // Of them, those that let the person through.
    int releases() const { return m_peer ? m_peer->releases() : 0; }

    // Its release actions (execute_actions.fcgi) go unanswered while frozen, as a terminal that
    // hangs; the count is of every one it got.
    void freezeReleaseActions(bool frozen);
    int releaseActions() const;

    // The terminal restarts: its push connection goes, and comes back after a while.
    void goAway() { m_peer.reset(); }
    // A request the station must refuse: its connection is closed.
    void sendMalformed();

private:
    fakes::ControlIdPeer m_pages;
    std::unique_ptr<fakes::ControlIdPushPeer> m_peer;
    quint16 m_pushPort = 0;
};

} // namespace scenarios
