/*
 * Tests that parseTemplate accepts only bytes laid out as MinutiaeTemplate::encode writes them,
 * and gives a non-empty refusal for anything else. It also tests that templates surviving random
 * damage still compare within Comparison::MaxScore. The first test changes single header and
 * minutia fields through two small helpers. The second test damages a template extracted from a
 * synthetic finger.
 */
#include "biometrics/engine/Extractor.h"
#include "biometrics/engine/Matcher.h"
#include "biometrics/engine/MinutiaeTemplate.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <random>

using namespace biometrics::engine;

namespace {

// Boundary values that must still parse: one minutia sits at (299, 399), the last corner of a 300
// × 400 image, with angle 255 and quality 100. Another minutia has quality 0.
MinutiaeTemplate threeMinutiae()
{
    MinutiaeTemplate features;
    features.width = 300;
    features.height = 400;
    features.quality = 1;
    features.minutiae = {{10, 20, 0, Minutia::Type::Ending, 50},
                         {299, 399, 255, Minutia::Type::Bifurcation, 100},
                         {150, 200, 64, Minutia::Type::Ending, 0}};
    return features;
}

// Works on its own copy, so each case damages a fresh copy of the valid bytes.
QByteArray with(QByteArray bytes, qsizetype at, quint8 value)
{
    bytes[at] = char(value);
    return bytes;
}

// Writes the minutia count as a little-endian 16-bit value at header offset 10.
QByteArray withCount(QByteArray bytes, quint16 count)
{
    qToLittleEndian<quint16>(count, bytes.data() + 10);
    return bytes;
}

} // namespace

TEST(TemplateFormat, RefusesBytesThatAreNoTemplateOfOurs)
{
    const QByteArray valid = threeMinutiae().encode();
    ASSERT_TRUE(parseTemplate(valid).value);
    // The bytes are grown to match the raised count, so only the limit can refuse it, not a length
    // mismatch.
    QByteArray tooMany = withCount(valid, MinutiaeTemplate::MaxMinutiae + 1);
    tooMany.resize(MinutiaeTemplate::HeaderSize + (MinutiaeTemplate::MaxMinutiae + 1) * MinutiaeTemplate::MinutiaSize);

    // In "minutia outside the width", bytes 12 and 13 become 0x2C, 0x01, which read little-endian
    // as 300. That is one past the last column of a template 300 wide. Offset 17 sets the first
    // minutia's quality to 127.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut", valid.left(MinutiaeTemplate::HeaderSize - 1)},
        {"last minutia cut", valid.chopped(1)},
        {"a byte too many", valid + '\0'},
        {"over 10,000 bytes", QByteArray(MinutiaeTemplate::MaxBytes + 1, 'F')},
        {"other magic", with(valid, 0, 'X')},
        {"version 2", with(valid, 3, 2)},
        {"version 0", with(valid, 3, 0)},
        {"quality 3", with(valid, 8, 3)},
        {"reserved byte set", with(valid, 9, 1)},
        {"zero width", with(with(valid, 4, 0), 5, 0)},
        {"no minutiae", withCount(valid, 0).left(MinutiaeTemplate::HeaderSize)},
        {"count above the limit", tooMany},
        {"count beyond the bytes", withCount(valid, 4)},
        {"minutia outside the width", with(with(valid, 12, 0x2C), 13, 0x01)},
        {"minutia quality above 100", with(valid, 12 + 5, 0x7F)},
        {"another engine's bytes", QByteArray::fromHex("00000100ff7f0000a00f")},
    };
    for (const auto &c : cases) {
        const TemplateParse parsed = parseTemplate(c.bytes);
        EXPECT_FALSE(parsed.value) << c.name;
        EXPECT_FALSE(parsed.refusal.isEmpty()) << c.name;
    }
}

// Random damage to real templates: each result is refused with a reason or is a template
// that compares without harm.
TEST(TemplateFormat, DamagedTemplatesAreRefusedOrCompareSafely)
{
    const Extraction extraction = extractTemplate(testing_support::SyntheticFinger(9).impression(1));
    ASSERT_GE(extraction.code, 0);
    const auto reference = PreparedTemplate::prepare(extraction.features);
    // A fixed seed makes the 400 rounds the same on every run.
    std::mt19937 random(2024);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = extraction.bytes;
        // Rounds cycle through four kinds of damage: one changed byte, a cut to a shorter length
        // (possibly empty), 1 to 64 appended bytes, and eight changed bytes.
        switch (round % 4) {
        case 0:
            bytes[random() % bytes.size()] = char(random());
            break;
        case 1:
            bytes.truncate(qsizetype(random() % bytes.size()));
            break;
        case 2:
            bytes.append(QByteArray(qsizetype(random() % 64 + 1), char(random())));
            break;
        default:
            for (int i = 0; i < 8; ++i)
                bytes[random() % bytes.size()] = char(random());
        }
        const TemplateParse parsed = parseTemplate(bytes);
        if (!parsed.value) {
            EXPECT_FALSE(parsed.refusal.isEmpty());
            ++refused;
            continue;
        }
        const auto damaged = PreparedTemplate::prepare(*parsed.value);
        // A damaged template that is accepted must still score no higher than the maximum against
        // the intact one.
        EXPECT_LE(Comparison(*reference, *damaged).score(), Comparison::MaxScore);
    }
    // The cut and append rounds, half of the 400, always change the length, which makes refusals
    // common.
    EXPECT_GT(refused, 100);
}
