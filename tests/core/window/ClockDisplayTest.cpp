/*
 * Fixes the clock at each case's moment, runs the window's clock tick TimerHora_Timer directly and
 * reads back the two labels it fills. The time shows as zero-padded hours and minutes with the
 * seconds dropped (7:05:09 gives "07:05"). The date shows as an upper-case Portuguese weekday, the
 * day without a leading zero, the month name and the year.
 */
#include "core/Clock.h"
#include "core/window/MainWindow.h"
#include "support/StationFolder.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(ClockDisplay, ShowsHoursAndMinutesAndTheDateInPortuguese)
{
    testing_support::StationFolder folder;
    core::MainWindow window;
    const struct
    {
        QDateTime now;
        const char *hora;
        const char *data;
    } cases[] = {
        {{QDate(2026, 12, 10), QTime(7, 5, 9)}, "07:05", "QUINTA-FEIRA, 10 DE DEZEMBRO DE 2026"},
        {{QDate(2026, 3, 1), QTime(23, 59, 59)}, "23:59", "DOMINGO, 1 DE MARÇO DE 2026"},
        {{QDate(2026, 8, 15), QTime(0, 0, 0)}, "00:00", "SÁBADO, 15 DE AGOSTO DE 2026"},
        {{QDate(2026, 3, 10), QTime(12, 30, 0)}, "12:30", "TERÇA-FEIRA, 10 DE MARÇO DE 2026"},
        {{QDate(2027, 2, 1), QTime(18, 0, 0)}, "18:00", "SEGUNDA-FEIRA, 1 DE FEVEREIRO DE 2027"},
    };
    for (const auto &c : cases) {
        core::Clock::setFixed(c.now);
        // One window serves every case, so each tick must overwrite both labels left by the case
        // before.
        window.TimerHora_Timer();
        EXPECT_EQ(window.lblHora()->text(), QString::fromUtf8(c.hora));
        EXPECT_EQ(window.lblData()->text(), QString::fromUtf8(c.data));
    }
}

} // namespace
