/*
 * Converts hexadecimal text to an int, accumulating in a double so that an over-long text can be
 * detected before narrowing.
 */
#include "turnstiles/HextoDec.h"

#include <limits>
#include <stdexcept>

namespace turnstiles {

int HextoDec(const QString &hexNum)
{
    double value = 0;
    for (const QChar c : hexNum) {
        const char16_t digit = c.toUpper().unicode();
        int count = 0;
        if (digit >= u'0' && digit <= u'9')
            count = digit - u'0';
        else if (digit >= u'A' && digit <= u'F')
            count = digit - u'A' + 10;
        // Each character shifts the value one hex place: "1F" gives 1 * 16 + 15 = 31.
        value = value * 16 + count;
    }
    if (value > std::numeric_limits<int>::max())
        throw std::overflow_error("HextoDec: " + hexNum.toStdString() + " is beyond a 32-bit integer");
    return int(value);
}

} // namespace turnstiles
