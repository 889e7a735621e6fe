#include "FingerFixtures.h"

#include "biometrics/ParallelSearch.h"
#include "biometrics/TemplateBuffers.h"

#include <gtest/gtest.h>

using namespace biometrics;
using biometrics_testing::fingerTemplate;

// Candidates spread over several pieces of work: the best score wins wherever it lies, a tie
// goes to the earlier candidate, and a candidate that cannot match is passed over.
TEST(ParallelSearch, TheBestScoreWinsAcrossPiecesAndATieGoesToTheEarlierCandidate)
{
    const Prepared query = prepareStored(fingerTemplate(1, 1));
    const Prepared sameImpression = query, otherImpression = prepareStored(fingerTemplate(1, 2));
    const Prepared stranger = prepareStored(fingerTemplate(2, 1));
    std::vector<Prepared> candidates(600, stranger);
    candidates[5] = nullptr;
    candidates[300] = otherImpression;
    candidates[410] = sameImpression;
    candidates[590] = sameImpression;
    const auto at = [&candidates](int i) { return candidates[size_t(i)].get(); };

    const SearchHit best = searchInChunks(int(candidates.size()), at, *query, {});
    EXPECT_EQ(best.index, 410);
    EXPECT_GE(best.score, engine::Comparison::MaxScore - 2);

    candidates[410] = stranger;
    candidates[590] = stranger;
    const SearchHit weaker = searchInChunks(int(candidates.size()), at, *query, {});
    EXPECT_EQ(weaker.index, 300);

    const SearchHit none = searchInChunks(int(candidates.size()), at, *query, {engine::Comparison::MaxScore, 180});
    EXPECT_FALSE(none.found());
}
