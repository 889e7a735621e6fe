/*
 * Turns any exception into a number and description: a StationError's own, anything else number
 * None and its what().
 */
#include "core/log/Errors.h"

namespace core {

FailureInfo describe(const std::exception &failure)
{
    if (const auto *own = dynamic_cast<const StationError *>(&failure))
        return {own->number(), own->description(), own->where()};
    return {ErrorNumber::None, QString::fromUtf8(failure.what()), {}};
}

QString errorText(const std::exception &failure)
{
    const FailureInfo info = describe(failure);
    // A plain exception thus reads "0 - " followed by its what().
    return QStringLiteral("%1 - %2").arg(info.number).arg(info.description);
}

} // namespace core
