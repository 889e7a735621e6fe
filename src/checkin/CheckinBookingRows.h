#pragma once

#include "decision/Services.h"

#include <QList>
#include <QSqlRecord>

namespace checkin {

// The bookings in the rows the check-in store gave, in their order: each row's chave as the
// store gives it and its Hora as "hh:mm..." whether the driver reads the column as a time or
// as a text.
QList<decision::CheckinBooking> readBookings(const QList<QSqlRecord> &rows);

} // namespace checkin
