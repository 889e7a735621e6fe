#pragma once

#include "decision/Stage.h"

#include <QString>
#include <optional>

namespace decision {

// VerificaCheckinAgendado, on both paths while remote check-in is active: a booking of today
// in the check-in store whose time, widened by the tolerances (30 minutes each side on the
// not-found path), contains now lets the member in as "CHECK-IN" and is marked used. A
// member marked for SMS contact needs a Gympass check-in of today as well. A store that
// cannot be reached or asked finds no booking.
StageResult VerificaCheckinAgendado(DecisionRun &run);

// Characters 1-5 of a booking's Hora read as "hh:mm", in minutes; nothing for any other text.
std::optional<int> bookedMinutes(const QString &hora);

// VerificaSomenteAgendamento, member path: in the only-scheduled mode a member who got this
// far is refused "SEM AGENDAMENTO", unless the free passage after a check-in is on and the
// member was let in by check-in today.
StageResult VerificaSomenteAgendamento(DecisionRun &run);

} // namespace decision
