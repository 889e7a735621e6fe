#pragma once

#include <QString>

namespace decision {

// "hh:mm" to minutes since midnight: characters 1-2 are the hours, 4-5 the minutes.
// Throws DecisionFailure when either part is not a number.
int NroMinutos(const QString &hora);
// The last minute of a day, 23:59: windows are cut there.
inline constexpr int LastMinuteOfDay = 1439;

// The clock's time as "hh:mm", in minutes since midnight.
int minutesNow();
// Minutes since midnight to "hh:mm" (hours truncated, remainder with the dividend's sign).
QString ConverteEmHoras(int minutos);

} // namespace decision
