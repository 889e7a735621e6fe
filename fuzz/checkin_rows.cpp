// Rows of the remote check-in store as its driver hands them over, one per line: a first byte
// picks how the driver typed chave and Hora (a number, a text, a time, a date and time, null,
// or a column the row lacks), the rest of the line holds their values split by a tab. Every
// row gives one booking with its chave as the store gave it, and a booked time is read as
// "hh:mm": from a time column, that time's minutes.
#include "FuzzInput.h"
#include "checkin/CheckinBookingRows.h"
#include "decision/ScheduledCheckin.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// A member's bookings of one day are a few rows; more would only repeat the same reading.
constexpr qsizetype MostRows = 8;

enum class Typed { Number, Text, Time, DateTime, Null, Missing };

// The value of that type the bytes make; a time takes hour, minute and second from them.
QVariant typedValue(Typed typed, const QByteArray &bytes)
{
    switch (typed) {
    case Typed::Number:
        return bytes.toLongLong();
    case Typed::Text:
        return QString::fromUtf8(bytes);
    case Typed::Time:
        return bytes.size() < 3 ? QTime() : QTime(uchar(bytes[0]) % 24, uchar(bytes[1]) % 60, uchar(bytes[2]) % 60);
    case Typed::DateTime:
        return QDateTime::fromString(QString::fromLatin1(bytes), Qt::ISODate);
    case Typed::Null:
    case Typed::Missing:
        break;
    }
    return {};
}

void addColumn(QSqlRecord &row, const QString &name, Typed typed, const QByteArray &bytes)
{
    if (typed == Typed::Missing)
        return;
    const QVariant value = typedValue(typed, bytes);
    QSqlField field(name, value.metaType());
    field.setValue(value);
    row.append(field);
}

Typed typedFrom(uchar bits)
{
    return Typed(bits % 6);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<QSqlRecord> rows;
    QList<Typed> horaTypes;
    const QByteArray input = fuzz::bytes(data, size);
    for (qsizetype at = 0; at < input.size() && rows.size() < MostRows;) {
        qsizetype end = input.indexOf('\n', at);
        if (end < 0)
            end = input.size();
        const QByteArray line = input.mid(at, end - at);
        at = end + 1;
        if (line.isEmpty())
            continue;
        const uchar kinds = uchar(line[0]);
        const qsizetype tab = line.indexOf('\t', 1);
        const QByteArray chave = tab < 0 ? line.mid(1) : line.mid(1, tab - 1);
        const QByteArray hora = tab < 0 ? QByteArray() : line.mid(tab + 1);
        QSqlRecord row;
        addColumn(row, QStringLiteral("chave"), typedFrom(kinds & 0x0F), chave);
        addColumn(row, QStringLiteral("Hora"), typedFrom(kinds >> 4), hora);
        rows.append(row);
        horaTypes.append(typedFrom(kinds >> 4));
    }

    const QList<decision::CheckinBooking> bookings = checkin::readBookings(rows);
    fuzz::require(bookings.size() == rows.size(), "one booking per row");
    for (qsizetype i = 0; i < bookings.size(); ++i) {
        fuzz::require(bookings[i].chave == rows[i].value(QStringLiteral("chave")), "chave as the store gave it");
        const std::optional<int> minutes = decision::bookedMinutes(bookings[i].Hora);
        fuzz::require(!minutes || (*minutes >= 0 && *minutes <= 99 * 60 + 99), "a booked time of two-digit parts");
        const QVariant hora = rows[i].value(QStringLiteral("Hora"));
        if (horaTypes[i] == Typed::Time && hora.toTime().isValid())
            fuzz::require(minutes == hora.toTime().hour() * 60 + hora.toTime().minute(), "a time column's minutes");
    }
    return 0;
}
