#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace handoff {

class PinBox;

// How a device hands its identifications over: each one is decided once the handler that read
// it has returned, so that the device is still heard while the decision runs. One that arrives
// while a decision is under way, or while another of the device's own waits for its turn, is
// refused at once with the device's denial and a line in the error log: never decided late,
// never inside another decision.
class DeviceHandOff : public QObject
{
public:
    // procedure: the handler the error log names.
    DeviceHandOff(const PinBox &pinBox, QString procedure);

    // decide: the look-up, the hand-off and the device's answer; refuse: the device's denial.
    // A failure either leaves uncaught when the turn comes is logged under the procedure.
    void take(std::function<void()> decide, std::function<void()> refuse);

private:
    void refuseNow(const std::function<void()> &refuse) const;

    const PinBox &m_pinBox;
    QString m_procedure;
    bool m_taken = false; // one of the device's identifications waits or is being decided
};

} // namespace handoff
