#include "FingerFixtures.h"

#include "biometrics/ParallelSearch.h"
#include "biometrics/TemplateBuffers.h"

#include <QImage>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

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

// Asked to stop, the work ends after the pieces already begun, at most one a worker, and a
// search finds nothing.
TEST(ParallelSearch, AskedToStopTheWorkEndsAfterThePiecesBegun)
{
    constexpr int Count = 100000;
    std::atomic<bool> stop = false;
    std::atomic<int> done = 0;
    forEachInParallel(
        Count,
        [&](int) {
            stop = true;
            ++done;
        },
        [&stop] { return stop.load(); });
    EXPECT_GT(done, 0);
    EXPECT_LE(done, 32 * searchPool().maxThreadCount());

    const Prepared query = prepareStored(fingerTemplate(1, 1));
    std::atomic<int> compared = 0;
    const SearchHit hit = searchInChunks(
        Count,
        [&](int) {
            ++compared;
            return query.get();
        },
        *query, {}, {}, [&compared] { return compared > 0; });
    EXPECT_FALSE(hit.found());
    EXPECT_LE(compared, 250 * searchPool().maxThreadCount());
}

// While a search holds every thread it has, the window's thread still scales a photo: Qt cuts
// that work up on its global pool and waits for it, so the search must not sit there.
TEST(ParallelSearch, APhotoScaledDuringASearchDoesNotWaitForIt)
{
    const int threads = searchPool().maxThreadCount();
    QSemaphore entered;
    QSemaphore gate;
    std::atomic<bool> gateTimedOut = false;
    std::thread search([&] {
        forEachInParallel(32 * threads, [&](int i) {
            if (i % 32 != 0)
                return;
            entered.release();
            // Bounded only so that a window thread stuck behind the search still ends the test.
            if (!gate.tryAcquire(1, 20000))
                gateTimedOut = true;
        });
    });
    ASSERT_TRUE(entered.tryAcquire(threads, 20000));

    QImage photo(1200, 1600, QImage::Format_ARGB32);
    photo.fill(Qt::darkGray);
    const QImage shown = photo.scaled(300, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    gate.release(threads);
    search.join();

    EXPECT_EQ(shown.size(), QSize(300, 400));
    EXPECT_FALSE(gateTimedOut) << "the photo waited for the search";
}
