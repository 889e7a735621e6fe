/*
 * Turns check-in store rows into bookings, keeping each row's chave and formatting its Hora.
 */
#include "checkin/CheckinBookingRows.h"

#include <QTime>

namespace checkin {

namespace {

QString bookedTime(const QVariant &hora)
{
    // A QTime value is formatted as "HH:mm"; a value of any other type, such as "07:30:00", is
    // kept as its text.
    if (hora.metaType().id() == QMetaType::QTime)
        return hora.toTime().toString(QStringLiteral("HH:mm"));
    return hora.toString();
}

} // namespace

QList<decision::CheckinBooking> readBookings(const QList<QSqlRecord> &rows)
{
    QList<decision::CheckinBooking> bookings;
    for (const QSqlRecord &row : rows)
        bookings.append({row.value(QStringLiteral("chave")), bookedTime(row.value(QStringLiteral("Hora")))});
    return bookings;
}

} // namespace checkin
