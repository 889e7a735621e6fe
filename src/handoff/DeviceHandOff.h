#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace handoff {

class PinBox;

// How a device hands its identifications over: each one is decided once the handler that read
// it has returned, so that the device is still heard while the decision runs. One that arrives
// while a decision is under way, or while another of the device's own waits for its turn, is
// refused with the device's denial and a line in the error log: never decided late, never
// inside another decision.
class DeviceHandOff : public QObject
{
public:
    // How the device matches answers to identifications: each on the request it answers, or by
    // their order alone (fixed frames and lines), in which case a refusal of an identification
    // read behind one still owed its answer goes out right after that answer.
    enum class Answers { OnTheirRequest, InOrder };

    // procedure: the handler the error log names.
    DeviceHandOff(const PinBox &pinBox, QString procedure, Answers answers = Answers::OnTheirRequest);

    // decide: the look-up, the hand-off and the device's answer; refuse: the device's denial.
    // A failure either leaves uncaught when the turn comes is logged under the procedure.
    void take(std::function<void()> decide, std::function<void()> refuse);
    // An answer to something the device read that needs no decision (what it cannot identify):
    // it goes now, or after the answer still owed to an identification read before it.
    void answerInOrder(std::function<void()> answer);
    // The device's answer to the identification being decided has gone out (its release): the
    // answers held behind it follow now.
    void answered();

private:
    enum class Turn { None, Waiting, Deciding, Answered };

    void logRefusal() const;
    bool owesAnswer() const;
    void sendHeld();

    const PinBox &m_pinBox;
    QString m_procedure;
    Answers m_answers;
    Turn m_turn = Turn::None;            // of the device's identification that waits or is being decided
    QList<std::function<void()>> m_held; // answers behind the one still owed, in their order
};

} // namespace handoff
