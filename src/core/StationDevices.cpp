/*
 * Checks check-in table suffixes against an anchored pattern that is compiled once: "gym_1"
 * passes, while "Gym" or an empty text fails.
 */
#include "core/StationDevices.h"

#include <QRegularExpression>

namespace core {

bool CheckinStore::suffixUsable(const QString &suffix)
{
    static const QRegularExpression usable(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9_]{1,64}")));
    return usable.match(suffix).hasMatch();
}

} // namespace core
