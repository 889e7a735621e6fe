#pragma once

#include <QDateTime>

namespace turnstiles {

// No frame of the Inner passes through the station: its library speaks to it. These are the
// values the station works out for the library and reads back from it, as plain functions.

// The time tests of the waiting states: true once `ms` milliseconds have passed since `since`
// (never set counts as long ago). A clock set back also counts as passed, so a wait never
// stretches by the time the clock went back.
bool hasPassed(const QDateTime &since, const QDateTime &now, qint64 ms);

} // namespace turnstiles
