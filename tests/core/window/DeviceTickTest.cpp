/*
 * Checks the order of one device tick, Timer3_Timer: the devices' marking step, then the banner
 * step, then the poll, recorded in a shared journal. An exception thrown by one step is written
 * once to the station folder's error log, and the steps after it still run.
 */
#include "core/window/DeviceTick.h"

#include "support/QStringPrinters.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>
#include <stdexcept>

using core::DeviceTick;

namespace {

// Devices that note each step the tick asks of them.
class JournalDevices : public core::TickedDevices
{
public:
    explicit JournalDevices(QStringList &journal) : m_journal(journal) {}
    void markSockets() override { m_journal << QStringLiteral("marks"); }
    void poll() override { m_journal << QStringLiteral("poll"); }

private:
    QStringList &m_journal;
};

class DeviceTickTest : public ::testing::Test
{
protected:
    DeviceTickTest()
    {
        tick.setDevices(&devices);
        tick.setBannerStep([this] { journal << QStringLiteral("banner"); });
    }

    testing_support::StationFolder folder;
    QStringList journal;
    // devices holds a reference to journal, so journal must be declared above it: members are
    // built in declaration order.
    JournalDevices devices{journal};
    DeviceTick tick;
};

TEST_F(DeviceTickTest, MarksTheSocketsStepsTheBannerThenPolls)
{
    tick.Timer3_Timer();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("marks"), QStringLiteral("banner"), QStringLiteral("poll")}));
}

TEST_F(DeviceTickTest, AFailingStepIsLoggedAndTheTickGoesOn)
{
    tick.setBannerStep([] { throw std::runtime_error("banner broke"); });
    tick.Timer3_Timer();
    // There is no banner entry because the throwing step replaced the recording one set up in the
    // fixture.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("marks"), QStringLiteral("poll")}));
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog().first().contains(QStringLiteral("banner broke")))
        << folder.errorLog().first().toStdString();
}

} // namespace
