/*
 * Runs each device identification in a queued call after the reader's handler has returned, and
 * refuses one that arrives while the device already waits or decides, or while the PIN box is
 * deciding. With in-order answers, replies read behind an owed answer are kept in m_held and sent
 * once answered() comes or the turn ends.
 */
#include "handoff/DeviceHandOff.h"

#include "core/log/ErrorLog.h"
#include "handoff/PinBox.h"

#include <utility>

namespace handoff {

DeviceHandOff::DeviceHandOff(const PinBox &pinBox, QString procedure, Answers answers)
    : m_pinBox(pinBox)
    , m_procedure(std::move(procedure))
    , m_answers(answers)
{
}

void DeviceHandOff::take(std::function<void()> decide, std::function<void()> refuse)
{
    // A second identification is never queued behind the first: it is refused, and with in-order
    // answers the refusal waits behind the answer still owed.
    if (m_turn != Turn::None || m_pinBox.deciding()) {
        logRefusal();
        answerInOrder(std::move(refuse));
        return;
    }
    m_turn = Turn::Waiting;
    // Another source's decision may have started by the time this one's turn comes.
    QMetaObject::invokeMethod(
        this,
        [this, decide = std::move(decide), refuse = std::move(refuse)] {
            // From here until answered() or the end of this call, an answer is owed, so in-order
            // replies are held.
            m_turn = Turn::Deciding;
            core::trapErrors(m_procedure, [&] {
                if (m_pinBox.deciding()) {
                    logRefusal();
                    refuse();
                } else {
                    decide();
                }
            });
            // The turn ends here whatever answered() did, and anything still held goes out, so
            // nothing stays held past the decision.
            m_turn = Turn::None;
            sendHeld();
        },
        Qt::QueuedConnection);
}

void DeviceHandOff::answerInOrder(std::function<void()> answer)
{
    if (owesAnswer())
        m_held.append(std::move(answer));
    else
        answer();
}

void DeviceHandOff::answered()
{
    // Only the first release inside a decision counts; outside one there is nothing held to send.
    if (m_turn != Turn::Deciding)
        return;
    m_turn = Turn::Answered;
    sendHeld();
}

void DeviceHandOff::logRefusal() const
{
    core::logError(m_procedure, QStringLiteral("Identificação recusada: outra decisão em andamento"));
}

bool DeviceHandOff::owesAnswer() const
{
    return m_answers == Answers::InOrder && (m_turn == Turn::Waiting || m_turn == Turn::Deciding);
}

// Each answer on its own: one that fails keeps none of the others back.
void DeviceHandOff::sendHeld()
{
    for (const std::function<void()> &answer : std::exchange(m_held, {}))
        core::trapErrors(m_procedure, answer);
}

} // namespace handoff
