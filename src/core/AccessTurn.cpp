#include "core/AccessTurn.h"

#include <QMetaObject>
#include <QScopedValueRollback>
#include <utility>

namespace core {

AccessTurn::Hold::Hold(AccessTurn *turn, bool release) : m_turn(turn), m_release(release)
{
    ++m_turn->m_holds;
    if (m_release)
        m_turn->m_releasing = true;
}

AccessTurn::Hold::Hold(Hold &&other) noexcept
    : m_turn(std::exchange(other.m_turn, nullptr))
    , m_release(std::exchange(other.m_release, false))
{
}

AccessTurn::Hold::~Hold()
{
    if (!m_turn)
        return;
    if (m_release)
        m_turn->m_releasing = false;
    m_turn->let();
}

std::optional<AccessTurn::Hold> AccessTurn::holdForRelease()
{
    if (m_releasing)
        return std::nullopt;
    return std::optional<Hold>(std::in_place, this, true);
}

void AccessTurn::enter(std::function<void()> access)
{
    if (free())
        access();
    else
        whenFree(std::move(access));
}

void AccessTurn::whenFree(std::function<void()> next)
{
    m_waiting.append(std::move(next));
    if (!taken())
        scheduleWaiting();
}

void AccessTurn::runInKeptTurn(Hold kept, const std::function<void()> &access)
{
    if (kept.m_turn == this) {
        // The hold gives way to the access it kept the turn for, letting nobody in before it.
        kept.m_turn = nullptr;
        --m_holds;
        if (std::exchange(kept.m_release, false))
            m_releasing = false;
    }
    {
        const QScopedValueRollback inItsTurn(m_givingTurn, true);
        access();
    }
    if (!taken() && !m_waiting.isEmpty())
        scheduleWaiting();
}

void AccessTurn::let()
{
    if (--m_holds == 0 && !m_waiting.isEmpty())
        scheduleWaiting();
}

void AccessTurn::scheduleWaiting()
{
    if (std::exchange(m_scheduled, true))
        return;
    QMetaObject::invokeMethod(
        &m_events,
        [this] {
            m_scheduled = false;
            runWaiting();
        },
        Qt::QueuedConnection);
}

// Each waiting one in its order while the turn stays free; one that took the turn and yields
// keeps the rest waiting, and the end of its turn schedules them again.
void AccessTurn::runWaiting()
{
    while (!taken() && !m_waiting.isEmpty()) {
        const std::function<void()> next = m_waiting.takeFirst();
        const QScopedValueRollback inItsTurn(m_givingTurn, true);
        next();
    }
}

} // namespace core
