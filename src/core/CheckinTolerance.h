#pragma once

#include <QString>

class QLabel;

namespace core {

// "Tolerancia checkin e agendamento " followed by 0 (minutes before the booked time) or 1
// (minutes after it).
inline const QString CheckinToleranceKey = QStringLiteral("Tolerancia checkin e agendamento ");
// Only members with a booking are let in.
inline const QString OnlyScheduledKey = QStringLiteral("Utilizar SOMENTE liberações por agendamento (SIM/NÃO)");
// In that mode, a member let in by check-in today may pass again all day.
inline const QString FreeAfterCheckinKey = QStringLiteral("Acesso livre após acesso por check-in (SIM/NÃO)");

// Writes "15" into each tolerance key that does not read as a whole number, so the decision
// can always read both, and shows the tolerances and the mode in lblCheckin: "15-15 ALL", or
// "10-30 SAG" when only booked members are let in.
void MostraToleranciaCheckin(QLabel &lblCheckin);

} // namespace core
