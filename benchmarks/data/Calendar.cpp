/*
 * Turns day offsets from one fixed day into formatted dates and weekdays, and turns seconds of the
 * day into clock text. dayFromToday does the arithmetic on std::chrono::sys_days, so negative
 * offsets and month or year boundaries come out right; format and weekday both build on it.
 */
#include "data/Calendar.h"

#include <chrono>
#include <cstdio>

namespace benchdata::calendar {

namespace {

std::chrono::year_month_day dayFromToday(int daysFromToday)
{
    using namespace std::chrono;
    // A compile-time base day instead of the system clock makes every run produce the same dates.
    constexpr sys_days today{year{2026} / March / 10};
    return year_month_day{today + days{daysFromToday}};
}

std::string format(int daysFromToday, const char *pattern)
{
    const auto day = dayFromToday(daysFromToday);
    char text[32];
    // 32 bytes hold a four-digit year and two two-digit fields with room to spare; snprintf
    // truncates rather than overflowing.
    std::snprintf(text, sizeof text, pattern, static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

} // namespace

std::string date(int daysFromToday)
{
    return format(daysFromToday, "%04d-%02u-%02u");
}

std::string compactDate(int daysFromToday)
{
    return format(daysFromToday, "%04d%02u%02u");
}

int weekday(int daysFromToday)
{
    const std::chrono::sys_days day{dayFromToday(daysFromToday)};
    // c_encoding counts Sunday as 0, which matches the header's convention.
    return static_cast<int>(std::chrono::weekday{day}.c_encoding());
}

std::string timeOfDay(int secondOfDay)
{
    char text[32];
    // Example: 37815 gives 37815/3600 = 10, 630 % 60 = 30 and 37815 % 60 = 15, so "10:30:15".
    // Hours are not wrapped, so 86400 gives "24:00:00".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

} // namespace benchdata::calendar
