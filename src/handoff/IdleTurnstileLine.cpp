/*
 * Returns the turnstile's serial line to rest after an access and sets the pulse indicator to
 * match: on with inverted logic, off otherwise.
 */
#include "handoff/IdleTurnstileLine.h"

#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "core/startup/StartupSupport.h"
#include "handoff/ReleaseContext.h"

namespace handoff {

void IdleTurnstileLine::restore() const
{
    // Actuar, keypad-driven and Tecnibra lines return here, so neither the line nor the indicator
    // changes.
    if (m_settings.actuarSerial || m_settings.keypadDrivesTurnstile() || m_settings.tecnibraSerial)
        return;

    if (m_settings.logicaInvertida) {
        // At rest the line may be open already: a pulse of the turnstile ended the access.
        if (m_turnstile && !holdInvertedLine(*m_turnstile, m_settings.portaCatraca)) {
            const core::StationError failure = core::startup::serialOpenFailure(
                m_settings.portaCatraca, m_turnstile->failure(), core::key::TurnstilePort);
            core::logError(QStringLiteral("Fecha_Acesso"), failure.description(), failure.number());
        }
        m_context.setPulseIndicator(true);
        return;
    }

    // Without a line object, only the indicator is cleared.
    if (m_turnstile) {
        m_turnstile->setRts(false);
        m_turnstile->setHandshake(core::SerialLine::Handshake::None);
        m_turnstile->close();
    }
    m_context.setPulseIndicator(false);
}

} // namespace handoff
