#pragma once

#include <QString>

namespace turnstiles {

// A hexadecimal text as a number, read case-blind from left to right; a character that is not
// a hex digit counts 0 but keeps its place ("G1" gives 1, "" gives 0). Throws
// std::overflow_error when the value does not fit a 32-bit signed integer.
int HextoDec(const QString &hexNum);

} // namespace turnstiles
