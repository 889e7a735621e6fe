/*
 * Converts between "hh:mm" texts and minutes since midnight, and reads the station clock's current
 * minute the same way.
 */
#include "decision/TimeOfDay.h"

#include "core/Clock.h"
#include "decision/DecisionFailure.h"

namespace decision {

namespace {

int part(const QString &text)
{
    bool ok = false;
    // Trimmed before conversion, so " 7" reads as 7; an empty or non-numeric part throws.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (%1).").arg(text));
    return value;
}

QString twoDigits(int value)
{
    const QString digits = QString::number(value < 0 ? -value : value).rightJustified(2, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

int NroMinutos(const QString &hora)
{
    // For example, "07:30" gives 7 * 60 + 30 = 450.
    return part(hora.mid(0, 2)) * 60 + part(hora.mid(3, 2));
}

int minutesNow()
{
    return NroMinutos(core::Clock::time().toString(QStringLiteral("HH:mm")));
}

QString ConverteEmHoras(int minutos)
{
    // For example, 125 minutes gives "02" and "05", so "02:05".
    return twoDigits(minutos / 60) + QLatin1Char(':') + twoDigits(minutos % 60);
}

} // namespace decision
