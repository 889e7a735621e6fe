/*
 * Reads the before and after check-in tolerances from the general section, writing the default
 * "15" over any that is not a whole number. It then puts both into the label together with the
 * booking mode.
 */
#include "core/CheckinTolerance.h"

#include "core/ConfigStore.h"

#include <QLabel>

namespace core {

namespace {

const QString DefaultTolerance = QStringLiteral("15");

QString toleranceMinutes(int index)
{
    const QString key = CheckinToleranceKey + QString::number(index);
    const QString value = LeIni(GeneralSection, key);
    bool whole = false;
    // Only the check trims the value: " 10" passes and is returned with its spaces. Trimming the
    // joined text removes only the outer ones.
    value.trimmed().toInt(&whole);
    if (whole)
        return value;
    GravaIni(GeneralSection, key, DefaultTolerance);
    return DefaultTolerance;
}

} // namespace

void MostraToleranciaCheckin(QLabel &lblCheckin)
{
    const QString before = toleranceMinutes(0);
    const QString tolerances = before + QLatin1Char('-') + toleranceMinutes(1);
    const bool onlyBooked = settingOn(OnlyScheduledKey);
    lblCheckin.setText(tolerances.trimmed() + (onlyBooked ? QStringLiteral(" SAG") : QStringLiteral(" ALL")));
}

} // namespace core
