#include "turnstiles/topdata/TopdataFrames.h"

#include <gtest/gtest.h>

namespace {

// The ping waits 3 seconds, the reconnect 10, the message hold 2, on the whole time elapsed.
TEST(TopdataFrames, TimeTestsCountTheWholeTimeElapsed)
{
    const QDateTime since(QDate(2026, 3, 10), QTime(10, 0, 0));
    const struct
    {
        qint64 elapsedMs;
        int waitSeconds;
        bool passed;
    } cases[] = {
        {2000, 3, false}, {2999, 3, false}, {3000, 3, true}, {61000, 3, true},   // 61 s is not 1 s
        {61000, 10, true}, {9999, 10, false}, {10000, 10, true},
        {1999, 2, false}, {2000, 2, true},
        {-1000, 3, true}, {-3600000, 10, true},                                   // the clock set back
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.elapsedMs) + " ms, " + std::to_string(c.waitSeconds) + " s");
        EXPECT_EQ(turnstiles::hasPassed(since, since.addMSecs(c.elapsedMs), c.waitSeconds * 1000LL), c.passed);
    }
    EXPECT_TRUE(turnstiles::hasPassed({}, since, 3000));  // never set
}

} // namespace
