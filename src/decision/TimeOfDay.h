#pragma once

#include <QString>

namespace decision {

// "hh:mm" to minutes since midnight: characters 1-2 are the hours, 4-5 the minutes.
// Throws DecisionFailure when either part is not a number.
int NroMinutos(const QString &hora);
// Minutes since midnight to "hh:mm" (hours truncated, remainder with the dividend's sign).
QString ConverteEmHoras(int minutos);

} // namespace decision
