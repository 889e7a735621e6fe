/*
 * Shows the two check-in tolerances and the booking mode in a label, first writing "15" into any
 * tolerance key that does not read as a whole number.
 */
#include "core/settings/CheckinTolerance.h"

#include "core/settings/SettingKeys.h"

#include <QLabel>

namespace core {

namespace {

const QString DefaultTolerance = QStringLiteral("15");

QString toleranceMinutes(int index)
{
    const TextKey tolerance = key::checkinTolerance(index);
    const QString value = tolerance.value();
    bool whole = false;
    value.trimmed().toInt(&whole);
    // Spaces are kept as read; the label trims only the joined text's ends, so " 10" and " 20"
    // show "10- 20".
    if (whole)
        return value;
    tolerance.write(DefaultTolerance);
    return DefaultTolerance;
}

} // namespace

void MostraToleranciaCheckin(QLabel &lblCheckin)
{
    const QString before = toleranceMinutes(0);
    const QString tolerances = before + QLatin1Char('-') + toleranceMinutes(1);
    const bool onlyBooked = key::OnlyBookedReleases.on();
    lblCheckin.setText(tolerances.trimmed() + (onlyBooked ? QStringLiteral(" SAG") : QStringLiteral(" ALL")));
}

} // namespace core
