#pragma once

#include <QString>
#include <stdexcept>

namespace turnstiles {

// The numbers a turnstile sends (a card, a fingerprint identifier or a typed PIN), read as
// the station's number format reads them.
constexpr int MaxNumberDigits = 18;

// A number beyond MaxNumberDigits digits.
class NumberTooLong : public std::overflow_error
{
public:
    NumberTooLong() : std::overflow_error("número com mais de 18 dígitos") {}
};

// Digits with at most one decimal comma: "1234", "12,5", ",5".
bool isNumeric(const QString &text);
// A numeric text as a whole number, a fraction rounded (halves to the even neighbour).
// Throws NumberTooLong when the whole part has more than MaxNumberDigits digits.
qint64 wholeNumber(const QString &numeric);

} // namespace turnstiles
