/*
 * Checks that checkin::FormataMinutos writes a minute count as hours and minutes without wrapping
 * at 24 hours: 1470 gives "24:30", or "24h30min" in the long form, and 6000 gives "100:00".
 */
#include "checkin/PartnerPass.h"

#include <gtest/gtest.h>

namespace {

TEST(FormataMinutos, HoursAreNotWrappedAtMidnight)
{
    struct Case
    {
        int minutes;
        bool longForm;
        const char *text;
    };
    const Case cases[] = {
        {0, false, "00:00"},     {65, false, "01:05"},  {1470, false, "24:30"},
        {6000, false, "100:00"}, {65, true, "1h05min"}, {1470, true, "24h30min"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkin::FormataMinutos(c.minutes, c.longForm).toStdString(), c.text) << c.minutes;
}

} // namespace
