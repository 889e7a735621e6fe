/*
 * Checks the matcher on templates extracted from synthetic finger images. Impressions of one
 * finger must reach Comparison::DefaultThreshold, impressions of different fingers must not, and a
 * turn of 170 degrees is found only when the comparison allows any turn. Templates are extracted
 * and prepared in parallel, with one task per finger.
 */
#include "biometrics/engine/Extractor.h"
#include "biometrics/engine/Matcher.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace biometrics::engine;
using testing_support::SyntheticFinger;

namespace {

using Prepared = std::shared_ptr<const PreparedTemplate>;

Prepared prepared(const FingerImage &image)
{
    const Extraction extraction = extractTemplate(image);
    // A negative extraction code gives no template.
    return extraction.code >= 0 ? PreparedTemplate::prepare(extraction.features) : nullptr;
}

bool matches(const Prepared &a, const Prepared &b)
{
    // A missing template on either side counts as no match.
    return a && b && Comparison(*a, *b).score() >= Comparison::DefaultThreshold;
}

// Fingers 1 to count with three impressions each, made on all cores.
std::vector<std::vector<Prepared>> impressions(int count)
{
    std::vector<std::future<std::vector<Prepared>>> pending;
    for (int f = 1; f <= count; ++f) {
        pending.push_back(std::async(std::launch::async, [f] {
            const SyntheticFinger finger{quint32(f)};
            std::vector<Prepared> three;
            for (int i = 0; i < 3; ++i)
                three.push_back(prepared(finger.impression(quint32(100 * f + i))));
            return three;
        }));
    }
    std::vector<std::vector<Prepared>> fingers;
    for (auto &finger : pending)
        fingers.push_back(finger.get());
    return fingers;
}

} // namespace

TEST(Matching, ImpressionsOfOneFingerMatchAndOfTwoFingersDoNot)
{
    const auto fingers = impressions(20);
    int genuine = 0, impostors = 0;
    for (size_t f = 0; f < fingers.size(); ++f) {
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = i + 1; j < 3; ++j)
                genuine += matches(fingers[f][i], fingers[f][j]);
        for (size_t g = f + 1; g < fingers.size(); ++g)
            impostors += matches(fingers[f][0], fingers[g][0]);
    }
    EXPECT_GE(genuine, 55) << "of 60 genuine pairs";
    EXPECT_EQ(impostors, 0) << "of 190 impostor pairs";
}

TEST(Matching, AnImpressionTurnedBy170DegreesStillMatches)
{
    const SyntheticFinger finger(21);
    const Prepared upright = prepared(finger.impression(1, {0, 0, 0}));
    const Prepared turned = prepared(finger.impression(2, {170, 5, -5}));
    ASSERT_TRUE(upright && turned);

    // Without a turn limit, the 170-degree turn is still found.
    EXPECT_GE(Comparison(*upright, *turned).score(), Comparison::DefaultThreshold);
    EXPECT_LT(Comparison(*upright, *turned, 20).score(), Comparison::DefaultThreshold)
        << "turned beyond a 20 degree tolerance";
}
