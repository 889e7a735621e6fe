#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "support/DemoFolder.h"
#include "support/QStringPrinters.h"
#include "turnstiles/toletus/ToletusDriver.h"
#include "turnstiles/toletus/ToletusKeys.h"

#include <gtest/gtest.h>

namespace {

// With a Toletus turnstile the tick marks its socket on the label beside lblFlag, which keeps
// the free-access mark.
TEST(DeviceTickStation, TheToletusSocketIsMarkedBesideTheFreeAccessMark)
{
    testing_support::DemoFolder demo;
    demo.set(turnstiles::key::ToletusAddress.name(), QStringLiteral("192.0.2.1"));
    Station station(noBroadcast(), 0);
    ASSERT_TRUE(station.start());
    const QString freeAccess = station.window().label(core::Screen::Label::Flag);
    ASSERT_TRUE(freeAccess == QStringLiteral("L") || freeAccess == QStringLiteral("N"));

    station.window().Timer3_Timer();

    EXPECT_EQ(station.window().label(core::Screen::Label::Sockets), QStringLiteral("0"));
    EXPECT_EQ(station.window().label(core::Screen::Label::Flag), freeAccess);
}

} // namespace
