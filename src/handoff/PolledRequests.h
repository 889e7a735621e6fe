#pragma once

#include "core/AccessTurn.h"
#include "core/settings/SettingsArea.h"

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace handoff {

// The requests a poll finds in other programs' mailboxes. Each takes its place in the access turn
// the moment it is found, and its taking (the mailbox reset on disk) is asked for right after, so
// what comes while the taking yields comes after it; it acts in its turn once the taking is known:
// at once when it is known by then, else the turn is kept for it until it is. A request whose
// mailbox another program changed before it was taken acts with taken false.
class PolledRequests
{
public:
    // Asks for the taking: the outcome goes to taken, on this thread, through listener.
    using Taking = std::function<void(core::TakingListener &listener, std::function<void(bool taken)> taken)>;
    using Act = std::function<void(bool taken)>;

    // Without a turn each request acts as soon as its taking is known.
    explicit PolledRequests(core::AccessTurn *turn);
    ~PolledRequests();
    PolledRequests(const PolledRequests &) = delete;
    PolledRequests &operator=(const PolledRequests &) = delete;

    void found(const Taking &take, Act act);

private:
    struct Request
    {
        Act act;
        std::optional<bool> taken;
        bool turnCame = false;
        std::optional<core::AccessTurn::Hold> kept;
    };

    void told(quint64 id, bool taken);
    void turnCame(quint64 id);
    void act(quint64 id);

    core::AccessTurn *m_turn;
    core::TakingListener m_listener;
    std::map<quint64, Request> m_requests;
    quint64 m_lastId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // what the turn's queue runs checks it
};

} // namespace handoff
