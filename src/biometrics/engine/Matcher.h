#pragma once

#include "biometrics/engine/MinutiaeTemplate.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace biometrics::engine {

// A template made ready for comparisons, once: every minutia gets its minutia cylinder code,
// a bit pattern of where and in which directions its neighbours lie, seen from the minutia
// itself, so it does not change when the finger is shifted or turned.
class PreparedTemplate
{
public:
    static std::shared_ptr<const PreparedTemplate> prepare(const MinutiaeTemplate &features);

    int minutiaCount() const { return m_minutiaCount; }
    int cylinderCount() const { return int(m_minutia.size()); }

private:
    friend class Comparison;
    void reserve(size_t cylinders);
    void orderFromCentre();

    int m_minutiaCount = 0;
    std::vector<int> m_minutia; // the minutia of each usable cylinder
    std::vector<float> m_x, m_y, m_angle, m_cos, m_sin;
    std::vector<std::uint64_t> m_words; // per cylinder: the valid cells, then one bit layer per direction
};

// One comparison of two prepared templates: the local similarity of every pair of cylinders,
// the best one-to-one pairs, then a relaxation that keeps the pairs whose distances and
// angles agree with each other. Plainly different fingers stop early: when the query's
// central cylinders find no fair partners, or the best pairs are too weak to relax. The score runs from 0 to 200: twice
// the mean similarity, after relaxation, of the pairs that kept most of theirs.
class Comparison
{
public:
    static constexpr int MaxScore = 200;
    static constexpr int FullRotation = 180;
    // The threshold the engine starts with: the default "Rigidez de identificação".
    static constexpr int DefaultThreshold = 32;

    // rotationTolerance: how far, in degrees, the two fingers may be turned from each other.
    Comparison(const PreparedTemplate &query, const PreparedTemplate &candidate, int rotationTolerance = FullRotation);

    int score() const { return m_score; }
    // The query's minutiae (template order) in the pairs the score stands on.
    const std::vector<int> &matchedQueryMinutiae() const { return m_matched; }

private:
    struct Pair
    {
        float similarity;
        int a;
        int b;
    };

    std::vector<Pair> bestPairs(const PreparedTemplate &query, const PreparedTemplate &candidate, int rotationTolerance,
                                int averaged) const;
    double relaxed(const PreparedTemplate &query, const PreparedTemplate &candidate, const std::vector<Pair> &pairs,
                   int pairsToAverage);

    int m_score = 0;
    std::vector<int> m_matched;
};

} // namespace biometrics::engine
