/*
 * Checks EventLoopHeartbeat in two ways: gaps fed by hand through beat(), and ticks started by
 * startWhenAsked() on a real event loop that is then blocked. Only an instance built after the
 * measuring key is written to acesso.ini records a gap.
 */
#include "core/startup/EventLoopHeartbeat.h"
#include "core/settings/SettingKeys.h"
#include "support/StationFolder.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using core::EventLoopHeartbeat;

namespace {

TEST(EventLoopHeartbeat, KeepsTheLongestGapBeyondTheTick)
{
    EventLoopHeartbeat heartbeat;
    // One millisecond short of TickMs + ReportMs counts as no gap.
    heartbeat.beat(EventLoopHeartbeat::TickMs + EventLoopHeartbeat::ReportMs - 1); // below the report
    EXPECT_EQ(heartbeat.longestGapMs(), 0);
    heartbeat.beat(EventLoopHeartbeat::TickMs + 300);
    // A later, smaller gap of 120 does not replace the 300 already kept.
    heartbeat.beat(EventLoopHeartbeat::TickMs + 120);
    EXPECT_EQ(heartbeat.longestGapMs(), 300);
}

// Only the debug setting starts the ticks; a blocked loop then shows as a gap.
TEST(EventLoopHeartbeat, MeasuresABlockedLoopWhenTheSettingIsOn)
{
    testing_support::StationFolder folder;
    // Built before the key is written, so its startWhenAsked() starts no ticks and its longest gap
    // stays 0.
    EventLoopHeartbeat off;
    off.startWhenAsked();

    folder.writeIni({QStringLiteral("[Geral]"), core::key::MeasureEventLoop.name() + QStringLiteral("=SIM")});
    EventLoopHeartbeat on;
    on.startWhenAsked();
    QTest::qWait(30);
    QElapsedTimer blocked;
    blocked.start();
    // A busy wait of 150 ms holds the loop; expecting at least 100 leaves room for timer slack.
    while (blocked.elapsed() < 150) {
    }
    QTest::qWait(30);
    EXPECT_GE(on.longestGapMs(), 100);
    EXPECT_EQ(off.longestGapMs(), 0);
}

} // namespace
