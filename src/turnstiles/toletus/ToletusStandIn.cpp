/*
 * Stands in for the Toletus driver. release sets the person when none is set yet, reads the entry
 * or exit command from the general section, echoes it to the log boxes when they are shown,
 * records its bytes as sent, reports the passage, and marks the person inside or outside in
 * today's parity file.
 */
#include "turnstiles/toletus/ToletusStandIn.h"

#include "core/ConfigStore.h"
#include "core/Screen.h"
#include "handoff/HexToBytes.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseContext.h"

namespace turnstiles {

ToletusStandIn::ToletusStandIn(handoff::ReleaseContext &context, core::Screen &screen)
    : StandIn(QStringLiteral("Catraca Toletus")), m_context(context), m_screen(screen)
{
}

void ToletusStandIn::release(const devices::ReleaseRequest &request)
{
    // A release without a person keeps "AVULSO" as the person of the access.
    if (m_context.codigoPessoaAtual().isEmpty())
        m_context.setCodigoPessoaAtual(request.personCode);
    const bool entering = request.direction == devices::ReleaseRequest::Direction::Entry;
    const QString command = core::LeIni(core::GeneralSection, entering ? EntryCommandKey : ExitCommandKey);
    if (m_screen.logBoxesVisible()) {
        // The empty line sets each release apart in the log box.
        m_screen.addLogLine(1, QString());
        m_screen.addLogLine(1, (entering ? QStringLiteral("ENTRADA : ") : QStringLiteral("SAIDA : ")) + command);
    }
    recordSent(handoff::HexToBytes(command));
    emit statusText(request.personCode
                    + (entering ? QStringLiteral(" - liberou entrada") : QStringLiteral(" - liberou saída")));
    // Entry marks the person inside and exit marks them outside; the direction comes from the
    // request alone.
    handoff::ParityFile::today().setInside(request.personCode, entering);
}

} // namespace turnstiles
