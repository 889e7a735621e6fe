#pragma once

#include <gtest/gtest.h>

namespace testing_support {

// Ends a test program that hangs within minutes rather than at CTest's time-out: a case still
// running after its limit, or a program whose tests are over but whose end (a destructor at
// exit) never comes, is aborted with its name and the main thread's stack on standard error.
class HangWatch : public ::testing::EmptyTestEventListener
{
public:
    // Watches the calling thread; the limit of one case may be set in seconds by
    // STATION_TEST_HANG_LIMIT.
    static void install();

    void OnTestStart(const ::testing::TestInfo &test) override;
    void OnTestEnd(const ::testing::TestInfo &test) override;
    void OnTestProgramEnd(const ::testing::UnitTest &unitTest) override;
};

} // namespace testing_support
