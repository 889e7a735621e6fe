#pragma once

#include <QString>

class QLabel;

namespace core {

// Writes "15" into each tolerance key that does not read as a whole number, so the decision
// can always read both, and shows the tolerances and the mode in lblCheckin: "15-15 ALL", or
// "10-30 SAG" when only booked members are let in.
void MostraToleranciaCheckin(QLabel &lblCheckin);

} // namespace core
