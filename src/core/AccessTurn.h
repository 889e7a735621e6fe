#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace core {

// One access at a time: a decision, or a release nobody decided (the toolbar's, a remote one),
// holds the turn from its start to its end, its waits included (for the turnstile, for the
// member window). This is the station's one queue: whatever comes for an access while the turn
// is held, or while others already wait for it, waits here and runs in the order it came, each
// taking the turn in its time. What a device reads meanwhile is refused at the device instead,
// and what a poll finds stays where it was found until a tick that finds the turn free; nothing
// starts inside another access's wait. A release asked for inside another release's wait by
// anything that did not wait here is refused.
class AccessTurn
{
public:
    // The turn held until it is destroyed. A hold taken inside another is the same access going
    // on (a decision's release): the turn is free once the outermost one ends.
    class Hold
    {
    public:
        explicit Hold(AccessTurn *turn, bool release = false);
        Hold(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        Hold &operator=(Hold &&) = delete;
        ~Hold();

    private:
        friend class AccessTurn;
        AccessTurn *m_turn;
        bool m_release;
    };

    AccessTurn() = default;
    AccessTurn(const AccessTurn &) = delete;
    AccessTurn &operator=(const AccessTurn &) = delete;

    [[nodiscard]] Hold hold() { return Hold(this); }
    // The turn held for a release, inside its decision's hold or on its own; none while another
    // release holds it.
    [[nodiscard]] std::optional<Hold> holdForRelease();
    bool taken() const { return m_holds > 0; }
    // Nothing holds the turn and nothing waits for it (or the one waiting runs now, in its turn):
    // an access that comes now may start now.
    bool free() const { return !taken() && (m_waiting.isEmpty() || m_givingTurn); }

    // access runs now when the turn is free, else waits for it behind those already waiting.
    void enter(std::function<void()> access);
    // next runs from the event loop once the turn is free, after those that asked before it; a
    // next that takes the turn keeps the others waiting until it ends.
    void whenFree(std::function<void()> next);
    // access runs now in the turn that kept held for it (one whose turn came before it was ready):
    // as a waiting one runs in its turn, and those behind it wait until it ends.
    void runInKeptTurn(Hold kept, const std::function<void()> &access);

private:
    void let();
    void scheduleWaiting();
    void runWaiting();

    int m_holds = 0;
    bool m_releasing = false;
    QList<std::function<void()>> m_waiting;
    bool m_scheduled = false;
    bool m_givingTurn = false; // a waiting one runs in its turn
    QObject m_events; // what the waiting ones are run from; they go with the turn
};

} // namespace core
