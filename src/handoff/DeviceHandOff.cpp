#include "handoff/DeviceHandOff.h"

#include "core/ErrorLog.h"
#include "handoff/PinBox.h"

#include <QScopeGuard>

namespace handoff {

DeviceHandOff::DeviceHandOff(const PinBox &pinBox, QString procedure)
    : m_pinBox(pinBox)
    , m_procedure(std::move(procedure))
{
}

void DeviceHandOff::take(std::function<void()> decide, std::function<void()> refuse)
{
    if (m_taken || m_pinBox.deciding()) {
        refuseNow(refuse);
        return;
    }
    m_taken = true;
    // Another source's decision may have started by the time this one's turn comes.
    QMetaObject::invokeMethod(
        this,
        [this, decide = std::move(decide), refuse = std::move(refuse)] {
            const auto done = qScopeGuard([this] { m_taken = false; });
            core::trapErrors(m_procedure, [&] {
                if (m_pinBox.deciding())
                    refuseNow(refuse);
                else
                    decide();
            });
        },
        Qt::QueuedConnection);
}

void DeviceHandOff::refuseNow(const std::function<void()> &refuse) const
{
    core::logError(m_procedure, QStringLiteral("Identificação recusada: outra decisão em andamento"));
    refuse();
}

} // namespace handoff
