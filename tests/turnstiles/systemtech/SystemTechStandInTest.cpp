#include "turnstiles/systemtech/SystemTechStandIn.h"

#include "devices/StandInRecord.h"
#include "support/RecordingScreen.h"

#include <gtest/gtest.h>

namespace {

// Without a connection to the terminal the release says so on the screen, not on the terminal.
TEST(SystemTechStandIn, WithoutAConnectionAReleaseShowsTheMessageAndSendsNothing)
{
    testing_support::RecordingScreen screen;
    turnstiles::SystemTechStandIn systemTech(screen);
    devices_testing::StandInRecord record(systemTech);

    systemTech.release({});

    ASSERT_EQ(screen.messages.size(), 1);
    EXPECT_EQ(screen.messages[0].text, QStringLiteral("CATRACA SEM CONEXÃO"));
    EXPECT_TRUE(screen.messages[0].noDevice);
    EXPECT_FALSE(screen.messages[0].keepPin);
    EXPECT_TRUE(record.lines.isEmpty());
}

} // namespace
