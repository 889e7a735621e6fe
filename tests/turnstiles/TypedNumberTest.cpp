/*
 * Checks isNumeric and wholeNumber: digits with at most one decimal comma count as numeric, and
 * wholeNumber rounds a fraction half to even and throws NumberTooLong above eighteen whole digits.
 */
#include "turnstiles/TypedNumber.h"

#include <gtest/gtest.h>

using namespace turnstiles;

namespace {

TEST(TypedNumber, DigitsWithOneDecimalCommaAreNumeric)
{
    for (const char *numeric : {"0", "1234", "12,5", ",5", "5,", "000000000000000000000123"})
        EXPECT_TRUE(isNumeric(QString::fromLatin1(numeric))) << numeric;
    // A lone comma, a second comma, letters, a leading space, a sign or a dot make the text
    // non-numeric.
    for (const char *other : {"", ",", "1,2,3", "1A", " 1", "-5", "1.5", "\xb2"})
        EXPECT_FALSE(isNumeric(QString::fromLatin1(other))) << other;
}

TEST(TypedNumber, AFractionRoundsToTheEvenNeighbourAndEighteenDigitsAreTheMost)
{
    const struct
    {
        const char *text;
        qint64 value;
    } cases[] = {
        {"1234", 1234},
        {"12,5", 12},
        {"13,5", 14},
        {"12,51", 13},
        {"12,4999", 12},
        {",5", 0},
        {"5,", 5},
        {"000000000000000000000123", 123},
        {"999999999999999999", 999999999999999999},
        {"999999999999999999,9", 1000000000000000000},
    };
    // 12,5 rounds down to even 12 and 13,5 up to 14, while 12,51 lies above half and gives 13; the
    // 24-digit text with leading zeros passes as 123.
    for (const auto &c : cases)
        EXPECT_EQ(wholeNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    // Nineteen typed whole digits are refused, yet 999999999999999999,9 is accepted although it
    // rounds to nineteen digits, so the bound is on the typed whole part, not on the result.
    EXPECT_THROW(wholeNumber(QStringLiteral("1234567890123456789")), NumberTooLong);
    EXPECT_THROW(wholeNumber(QStringLiteral("12345678901234567890,5")), NumberTooLong);
}

} // namespace
