#include "biometrics/intelbras/IntelbrasStandIn.h"

#include "devices/StandInRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(IntelbrasStandIn, WithNoRequestWaitingAReleaseOpensTheDoor)
{
    biometrics::IntelbrasStandIn intelbras;
    devices_testing::StandInRecord record(intelbras);

    intelbras.release({});

    EXPECT_EQ(record.lines, QStringList{QStringLiteral("LiberaIntelbras")});
}

} // namespace
