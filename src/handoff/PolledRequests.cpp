#include "handoff/PolledRequests.h"

#include <utility>

namespace handoff {

PolledRequests::PolledRequests(core::AccessTurn *turn) : m_turn(turn)
{
}

PolledRequests::~PolledRequests() = default;

void PolledRequests::found(const Taking &take, Act act)
{
    const quint64 id = ++m_lastId;
    m_requests[id].act = std::move(act);
    // Its place in the turn first: whatever comes while the taking yields (a message shown) comes
    // after it.
    const auto inItsTurn = [this, id, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            turnCame(id);
    };
    if (m_turn)
        m_turn->enter(inItsTurn);
    else
        inItsTurn();
    // The listener goes with this object: an outcome told after it is dropped.
    take(m_listener, [this, id](bool taken) { told(id, taken); });
}

void PolledRequests::told(quint64 id, bool taken)
{
    const auto request = m_requests.find(id);
    if (request == m_requests.end())
        return;
    request->second.taken = taken;
    if (request->second.turnCame)
        act(id);
}

void PolledRequests::turnCame(quint64 id)
{
    const auto request = m_requests.find(id);
    if (request == m_requests.end())
        return;
    request->second.turnCame = true;
    if (request->second.taken) {
        act(id);
        return;
    }
    // Not taken yet: those behind it wait until it is.
    if (m_turn)
        request->second.kept.emplace(m_turn->hold());
}

void PolledRequests::act(quint64 id)
{
    const auto found = m_requests.find(id);
    Request request = std::move(found->second);
    m_requests.erase(found);
    if (request.kept)
        m_turn->runInKeptTurn(std::move(*request.kept), [&] { request.act(*request.taken); });
    else
        request.act(*request.taken);
}

} // namespace handoff
