#pragma once

#include <string>

namespace benchdata::calendar {

// Every date of the generated data is counted in days from this fixed day,
// so the data never goes stale: benchmarks set the station clock to it.
inline constexpr const char *Today = "2026-03-10";
// Time of day the scenarios are meant for (inside the daytime timetables).
inline constexpr const char *BenchmarkTime = "10:00:00";
inline constexpr int BenchmarkSecondOfDay = 10 * 3600;

// "yyyy-mm-dd" of today plus the given number of days.
std::string date(int daysFromToday);
// "yyyymmdd" of today plus the given number of days.
std::string compactDate(int daysFromToday);
// Day of the week, 0 = Sunday.
int weekday(int daysFromToday);
// "hh:mm:ss" of a second of the day.
std::string timeOfDay(int secondOfDay);

} // namespace benchdata::calendar
