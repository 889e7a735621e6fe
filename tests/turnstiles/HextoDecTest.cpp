/*
 * Checks turnstiles::HextoDec on a table: hex digits in either case, any other character read as a
 * zero digit, empty text as 0, and std::overflow_error past 2147483647, however many leading zeros
 * come first.
 */
#include "turnstiles/HextoDec.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(HextoDec, ReadsHexCaseBlindCountingOtherCharactersAsZero)
{
    const struct
    {
        const char *text;
        int value;
    } cases[] = {
        {"7B", 123},
        {"1a", 26},
        {"", 0},
        {"8c", 140},
        {"8C", 140},
        {"08C", 140},
        {"G1", 1},
        {"1G", 16},
        {"7FFFFFFF", 2147483647},
        {"000000000000000000000001", 1},
    };
    // G counts as digit 0, so "G1" is 0×16+1 = 1 and "1G" is 1×16+0 = 16.
    for (const auto &c : cases)
        EXPECT_EQ(turnstiles::HextoDec(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(HextoDec, AValueBeyondA32BitIntegerIsAnOverflow)
{
    for (const char *text : {"80000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"})
        EXPECT_THROW(turnstiles::HextoDec(QString::fromLatin1(text)), std::overflow_error) << text;
}

} // namespace
