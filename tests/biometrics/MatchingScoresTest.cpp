/*
 * Holds the scores of a fixed, seeded set of minutiae templates to recorded numbers.
 * MinutiaeFinger makes each finger's minutiae from its seed and makes impressions that are turned,
 * shifted and jittered. templates() gathers 36 such impressions and four odd templates. The test
 * prepares every template and compares every ordered pair both at any turn and within 20 degrees.
 * It then checks the cylinder counts, the genuine pair scores and one FNV digest per template
 * against the recorded lists.
 */
#include "biometrics/engine/Matcher.h"
#include "biometrics/engine/MinutiaeTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace biometrics::engine;

namespace {

// The image size of the made-up fingers; impressions are turned about its centre.
constexpr int Width = 320;
constexpr int Height = 400;

// Made-up fingers as minutiae only, the same on every run: impressions of one finger are
// turned, shifted, a few minutiae moved, lost or added.
class MinutiaeFinger
{
public:
    // The Mersenne Twister is seeded per finger, so a finger and its impressions are the same on
    // every run.
    explicit MinutiaeFinger(std::uint32_t seed) : m_random(seed)
    {
        // pick(50) gives 0 to 49, so a finger has 25 to 74 minutiae, each placed at least 20 px
        // from the edges.
        const int count = 25 + pick(50);
        for (int i = 0; i < count; ++i)
            m_minutiae.push_back({quint16(20 + pick(Width - 40)), quint16(20 + pick(Height - 40)), quint8(pick(256)),
                                  Minutia::Type(pick(2)), quint8(pick(101))});
    }

    // turnSteps counts 1/256 of a full turn, so 9 is about 12.7 degrees and 100 about 140.6
    // degrees. Each call draws further from the generator, so successive impressions differ.
    MinutiaeTemplate impression(int turnSteps)
    {
        // The whole impression is shifted by -15 to 15 px on each axis.
        const int dx = pick(31) - 15, dy = pick(31) - 15;
        const double turn = turnSteps * 2 * std::numbers::pi / 256;
        MinutiaeTemplate features{Width, Height, 1, {}};
        for (const Minutia &m : m_minutiae) {
            // Drops about one minutia in ten.
            if (pick(10) == 0)
                continue;
            // Rotates about the image centre, then adds the shift and a -2 to 2 px jitter per
            // axis.
            const double u = m.x - Width / 2.0, v = m.y - Height / 2.0;
            const long x = std::lround(Width / 2.0 + u * std::cos(turn) - v * std::sin(turn)) + dx + pick(5) - 2;
            const long y = std::lround(Height / 2.0 + u * std::sin(turn) + v * std::cos(turn)) + dy + pick(5) - 2;
            // Minutiae turned or shifted out of the image are lost.
            if (x >= 0 && x < Width && y >= 0 && y < Height)
                features.minutiae.push_back(
                    {quint16(x), quint16(y), quint8(m.angle + turnSteps + pick(5) - 2), m.type, m.quality});
        }
        // Adds 0 to 3 spurious endings of quality 50.
        for (int extra = pick(4); extra > 0; --extra)
            features.minutiae.push_back(
                {quint16(pick(Width)), quint16(pick(Height)), quint8(pick(256)), Minutia::Type::Ending, 50});
        return features;
    }

private:
    // Returns a value from 0 to n-1.
    int pick(int n) { return int(m_random() % std::uint32_t(n)); }

    std::mt19937 m_random;
    std::vector<Minutia> m_minutiae;
};

MinutiaeTemplate withMinutiae(std::vector<Minutia> minutiae)
{
    return {MinutiaeTemplate::MaxSide, MinutiaeTemplate::MaxSide, 1, std::move(minutiae)};
}

// Three impressions of each of twelve fingers (one turned far), then the odd ones: a crowded
// finger, minutiae on a line (an outline without area), too few for an outline, and minutiae
// at the far corners of the largest image.
std::vector<MinutiaeTemplate> templates()
{
    std::vector<MinutiaeTemplate> made;
    // 12 fingers with 3 impressions each give 36 templates; the four odd ones bring the set to 40,
    // as the recorded lists hold.
    for (std::uint32_t f = 1; f <= 12; ++f) {
        MinutiaeFinger finger(f);
        // Fingers 3, 6, 9 and 12 get a third impression turned by 100 steps; the others are turned
        // by -11.
        for (int turn : {0, 9, f % 3 == 0 ? 100 : -11})
            made.push_back(finger.impression(turn));
    }
    std::mt19937 random(99);
    std::vector<Minutia> crowded, line, far;
    // MaxMinutiae points crowded into a 200 by 250 area.
    for (int i = 0; i < MinutiaeTemplate::MaxMinutiae; ++i)
        crowded.push_back({quint16(random() % 200), quint16(random() % 250), quint8(random()), {}, 50});
    // The points (100+3i, 50+4i) all lie on one line.
    for (int i = 0; i < 30; ++i)
        line.push_back({quint16(100 + 3 * i), quint16(50 + 4 * i), quint8(7 * i), {}, 50});
    // Each point lies within 160 px of the far corner of a MaxSide square.
    for (int i = 0; i < 40; ++i)
        far.push_back({quint16(MinutiaeTemplate::MaxSide - 1 - random() % 160),
                       quint16(MinutiaeTemplate::MaxSide - 1 - random() % 160),
                       quint8(random()),
                       {},
                       50});
    made.push_back(withMinutiae(crowded));
    made.push_back(withMinutiae(line));
    made.push_back(withMinutiae({{100, 100, 0, {}, 50}, {130, 100, 64, {}, 50}}));
    made.push_back(withMinutiae(far));
    return made;
}

// One FNV-1a step per byte of the value, lowest byte first; 16777619 is the 32-bit FNV prime.
std::uint32_t fnv(std::uint32_t hash, int value)
{
    for (int byte = 0; byte < 4; ++byte)
        hash = (hash ^ std::uint32_t((value >> (8 * byte)) & 0xFF)) * 16777619u;
    return hash;
}

} // namespace

// What the comparisons of a fixed set of templates give: for each template, its usable
// cylinders and a digest of its scores (any turn, and at most 20 degrees) and matched
// minutiae against every template of the set. A change of how templates are prepared or
// compared that changes any score fails here.
TEST(MatchingScores, StayAsRecorded)
{
    const std::vector<MinutiaeTemplate> features = templates();
    std::vector<std::shared_ptr<const PreparedTemplate>> prepared;
    for (const MinutiaeTemplate &t : features)
        prepared.push_back(PreparedTemplate::prepare(t));

    std::vector<std::uint32_t> digests;
    std::vector<int> cylinders, genuine;
    for (size_t a = 0; a < prepared.size(); ++a) {
        cylinders.push_back(prepared[a]->cylinderCount());
        // The 32-bit FNV offset basis.
        std::uint32_t digest = 2166136261u;
        for (size_t b = 0; b < prepared.size(); ++b) {
            const Comparison anyTurn(*prepared[a], *prepared[b]);
            // The any-turn score, the 20-degree score and the matched query minutiae of each pair
            // are folded into the digest in that order.
            digest = fnv(fnv(digest, anyTurn.score()), Comparison(*prepared[a], *prepared[b], 20).score());
            for (int minutia : anyTurn.matchedQueryMinutiae())
                digest = fnv(digest, minutia);
            // Keeps the pairs (0,1) and (1,2) within each finger's triple; a%3 != 2 stops a pair
            // from crossing into the next finger, for 24 genuine scores.
            if (a < 36 && b == a + 1 && a % 3 != 2)
                genuine.push_back(anyTurn.score());
        }
        digests.push_back(digest);
    }

    // The last four entries belong to the odd templates: crowded, line, two minutiae (0) and far
    // corners.
    const std::vector<int> recordedCylinders{64, 58, 57, 65, 62, 61, 55, 54, 53,  49, 53, 50, 28, 32,
                                             30, 48, 47, 44, 33, 35, 33, 38, 42,  35, 37, 43, 30, 54,
                                             57, 52, 64, 57, 61, 33, 34, 29, 200, 24, 0,  40};
    const std::vector<int> recordedGenuine{110, 91, 99, 112, 99, 111, 107, 0,  0,   0,  97, 107,
                                           76,  59, 90, 86,  90, 87,  113, 95, 113, 88, 0,  72};
    const std::vector<std::uint32_t> recordedDigests{
        891912828u,  3763553653u, 1025005919u, 381436909u,  3292742174u, 1195989933u, 346716344u,  247181096u,
        1011303712u, 179536134u,  3431677218u, 532975908u,  3535759344u, 1429420189u, 191984986u,  1557344822u,
        4268901408u, 3707611521u, 158654024u,  436552592u,  1360631320u, 1406725701u, 113929517u,  2019784717u,
        3502806841u, 1421649026u, 2235832682u, 3079337163u, 1701486548u, 1865416248u, 342061430u,  2341735826u,
        3664270897u, 35182420u,   2482154045u, 1273140028u, 2048782642u, 1493685005u, 2545393349u, 2331137847u};
    // Prints the values in the form of the literals above, with "u" for unsigned, so that new
    // results can be pasted in.
    const auto listed = [](const auto &values) {
        std::string text;
        for (auto value : values)
            text += std::to_string(value) + (std::is_unsigned_v<decltype(value)> ? "u, " : ", ");
        return text;
    };
    EXPECT_EQ(cylinders, recordedCylinders) << listed(cylinders);
    EXPECT_EQ(genuine, recordedGenuine) << listed(genuine);
    EXPECT_EQ(digests, recordedDigests) << listed(digests);
}
