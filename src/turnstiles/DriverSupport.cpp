/*
 * Helpers shared by the TCP turnstile drivers: traffic tracing that writes only while log boxes
 * show, and a mapping from a handler's exception to a shown number and text.
 */
#include "turnstiles/DriverSupport.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/Screen.h"
#include "turnstiles/TypedNumber.h"

namespace turnstiles {

void trace(core::Screen &screen, const QString &line)
{
    if (screen.logBoxesVisible())
        screen.addLogLine(1, line);
}

HandlerError HandlerError::of(const std::exception &failure)
{
    // Checked in order: a database error keeps its own number, NumberTooLong becomes 6 with an
    // "Estouro: " prefix, and anything else becomes 5.
    if (const auto *database = dynamic_cast<const core::DatabaseError *>(&failure))
        return {database->number(), database->description()};
    if (dynamic_cast<const NumberTooLong *>(&failure))
        return {6, QStringLiteral("Estouro: ") + QString::fromUtf8(failure.what())};
    return {5, QString::fromUtf8(failure.what())};
}

} // namespace turnstiles
