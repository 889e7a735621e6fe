/*
 * Checks handoff::HexToBytes against QByteArray::fromHex expectations: digits are read in pairs, a
 * lone digit becomes one byte, and non-hex characters only separate.
 */
#include "handoff/HexToBytes.h"

#include <gtest/gtest.h>

TEST(HexToBytes, ReadsPairsSingleDigitsAndSeparators)
{
    // For example, "0A1B2" reads 0A and 1B, then the leftover 2 as 02.
    const struct
    {
        const char *text;
        QByteArray bytes;
    } cases[] = {
        {"02 23 00", QByteArray::fromHex("022300")},
        {"0a Ff", QByteArray::fromHex("0aff")},
        {"2 3", QByteArray::fromHex("0203")},
        {"0A1B2", QByteArray::fromHex("0a1b02")},
        {"7,x;41", QByteArray::fromHex("0741")},
        {"", QByteArray()},
        {"xyz -", QByteArray()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(handoff::HexToBytes(QString::fromLatin1(c.text)), c.bytes) << c.text;
}
