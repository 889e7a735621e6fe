/*
 * Runs the access-ending steps in their fixed order, each inside its own core::trapErrors under
 * "Fecha_Acesso" and the step's name, so a step that throws is logged and the steps after it still
 * run.
 */
#include "handoff/AccessEnd.h"

#include "core/log/ErrorLog.h"

namespace handoff {

namespace {

void runStep(const std::function<void()> &step, const char *name)
{
    // A step left unset is skipped rather than called.
    if (step)
        core::trapErrors(QStringLiteral("Fecha_Acesso"), QLatin1String(name), step);
}

} // namespace

void AccessEnd::Fecha_Acesso() const
{
    runStep(m_steps.hideBirthdayPicture, "hideBirthdayPicture");
    runStep(m_steps.clearPhoto, "clearPhoto");
    runStep(m_steps.clearScore, "clearScore");
    runStep(m_steps.stopReleaseTimers, "stopReleaseTimers");
    runStep(m_steps.restoreSerialLine, "restoreSerialLine");
    runStep(m_steps.clearPinBox, "clearPinBox");
    runStep(m_steps.closeMemberWindow, "closeMemberWindow");
    runStep(m_steps.clearMessage, "clearMessage");
}

} // namespace handoff
