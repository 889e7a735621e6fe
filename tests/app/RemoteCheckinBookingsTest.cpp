/*
 * Checks the remote check-in bookings that the decision reads, against a real store fixture. Rows
 * are inserted with SQL, read through RemoteCheckinBookings, marked, and read back through the
 * store. A store that keeps Hora as text returns it unchanged. A dropped table makes the read give
 * nothing and puts a CHECK-IN message on the info line.
 */
#include "app/DecisionServices.h"
#include "checkin/CheckinStoreFixture.h"
#include "core/Clock.h"
#include "support/QStringPrinters.h"

#include <gtest/gtest.h>
#include <optional>

using checkin::CheckinSQL;

namespace {

using RemoteCheckinBookingsTest = checkin_testing::CheckinStoreTest;

// This day matches the date column of the rows inserted below, except row 6's.
const QDate Today(2026, 3, 10);

// The decision's bookings: today's, of the member, not cancelled (a null cancelado is not
// read), in key order, Hora read as "hh:mm" from a time or a text column.
TEST_F(RemoteCheckinBookingsTest, BookingsOfTodayAndTheirMark)
{
    core::Clock::setFixed(QDateTime(Today, QTime(10, 0)));
    // Six rows, of which member 7 keeps keys 2 and 4 only. Row 3 has a null cancelado, row 5 is
    // cancelled, row 6 is the day before and row 7 belongs to member 8.
    sql({QStringLiteral("INSERT INTO chk_agend_x VALUES "
                        "(4, 7, '2026-03-10 00:00:00', '10:30:00', '0', '1'), "
                        "(2, 7, '2026-03-10 08:00:00', '09:45:00', '0', '0'), "
                        "(3, 7, '2026-03-10 00:00:00', '11:00:00', NULL, '0'), "
                        "(5, 7, '2026-03-10 00:00:00', '12:00:00', '1', '0'), "
                        "(6, 7, '2026-03-09 00:00:00', '10:00:00', '0', '0'), "
                        "(7, 8, '2026-03-10 00:00:00', '10:00:00', '0', '0')")});
    RemoteCheckinBookings bookings(store);
    ASSERT_TRUE(bookings.ConectaCheckin(false));
    std::optional<QList<decision::CheckinBooking>> found = bookings.reservasDeHoje(7);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2);
    // Key order puts row 2 first, although row 4 was inserted earlier.
    EXPECT_EQ(found->at(0).chave.toInt(), 2);
    EXPECT_EQ(found->at(0).Hora, QStringLiteral("09:45"));
    EXPECT_EQ(found->at(1).chave.toInt(), 4);
    EXPECT_EQ(found->at(1).Hora, QStringLiteral("10:30"));

    bookings.marcaAcesso(2);
    // Row 4 already had acesso '1'; marking it again still leaves exactly the two rows marked.
    bookings.marcaAcesso(4); // already used: marked again
    bookings.DesconectaCheckin();
    // After DesconectaCheckin the store is connected again before it is queried directly.
    ASSERT_TRUE(store.ConectaCheckin(false));
    const std::optional<CheckinSQL::Rows> marks =
        store.ConsultaCheckin(QStringLiteral("SELECT chave FROM chk_agend_x WHERE acesso = '1' ORDER BY chave"));
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->size(), 2);
    EXPECT_EQ(marks->at(0).value(0).toInt(), 2);
    EXPECT_EQ(marks->at(1).value(0).toInt(), 4);

    // A store that keeps Hora as text.
    sql({QStringLiteral("ALTER TABLE chk_agend_x MODIFY Hora VARCHAR(20)"),
         QStringLiteral("UPDATE chk_agend_x SET Hora = '10:00:00.0000000' WHERE chave = 2")});
    found = bookings.reservasDeHoje(7);
    ASSERT_TRUE(found);
    // A text Hora comes back as stored, not cut to "hh:mm".
    EXPECT_EQ(found->at(0).Hora, QStringLiteral("10:00:00.0000000"));

    // A query that fails gives nothing.
    sql({QStringLiteral("DROP TABLE chk_agend_x")});
    EXPECT_FALSE(bookings.reservasDeHoje(7));
    // The failed query leaves its message on the info line with the CHECK-IN prefix.
    EXPECT_TRUE(info().startsWith(QStringLiteral("CHECK-IN: "))) << info().toStdString();
}

} // namespace
