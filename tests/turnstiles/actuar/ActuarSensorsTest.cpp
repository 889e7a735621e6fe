/*
 * Tests ActuarSensors on a FakeSerialLine whose every action is written to a Journal. The cases
 * cover how a release started by SerialPulse ends once the DSR and CTS passage sensors have both
 * gone active and inactive again, how DTR follows the sensors while idle for each mode, what the
 * four labels show, and how losing the port ends a release. tick sets the input lines and then
 * runs one TimerActuar_Timer pass, so the tests drive the timer by hand. Each step clears the
 * journal first and compares only what that step did.
 */
#include "turnstiles/actuar/ActuarSensors.h"

#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "handoff/ReleaseFakes.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QLabel>
#include <gtest/gtest.h>

using handoff_testing::FakeContext;
using handoff_testing::FakeSerialLine;
using handoff_testing::Journal;

namespace {

// The two input lines read as passage sensors: DSR and CTS.
struct Lines
{
    bool dsr;
    bool cts;
};

struct ActuarFolder
{
    // As a base class this runs before the fixture's members, so the ini already enables the
    // turnstile when SerialPulse reads its settings.
    ActuarFolder() { folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Catraca actuar (SIM/NÃO)=SIM")}); }

    testing_support::StationFolder folder;
};

// The serial Actuar turnstile: the release raises RTS on the sensor port, TimerActuar watches
// the two passage sensors.
class ActuarSensorsTest : public ::testing::Test, protected ActuarFolder
{
protected:
    // The port is open, so ticks and pulses act on it.
    ActuarSensorsTest() { port.setOpen(true); }

    void tick(Lines lines)
    {
        port.setInputLines(lines.dsr, lines.cts);
        sensors.TimerActuar_Timer();
    }
    int errorLines() const
    {
        // Flushed first, so pending entries are in the ini before the keys of its error section
        // are counted.
        core::flushErrorLog();
        return int(core::IniFile(folder.iniPath()).keys(core::ErrorLogSection).size());
    }

    Journal journal;
    FakeContext context{journal};
    FakeSerialLine port{QStringLiteral("MSCommActuar"), journal};
    handoff::ReleaseTimers timers;
    handoff::SerialPulse pulse{handoff::SerialTurnstileSettings::read(), {nullptr, nullptr, &port}, timers, context};
    QLabel labels[4];
    testing_support::RecordingScreen screen;
    turnstiles::ActuarSensors sensors{
        port, pulse.actuarRelease(), context, {&labels[0], &labels[1], &labels[2], &labels[3]}, screen};
};

TEST_F(ActuarSensorsTest, TheReleaseEndsOnceBothSensorsWentActiveAndInactiveAgain)
{
    const QStringList Ended = {QStringLiteral("context: PulsoON hidden"), QStringLiteral("MSCommActuar: rts down")};
    const struct
    {
        const char *name;
        QList<Lines> ticks;
        int endingTick; // -1: still released
    } cases[] = {
        {"one after the other", {{false, false}, {true, false}, {true, true}, {false, true}, {false, false}}, 4},
        {"both at once", {{true, true}, {false, false}}, 1},
        {"one sensor only", {{true, false}, {false, false}, {true, false}, {false, false}}, -1},
        {"a sensor active from before the release", {{true, false}, {true, true}, {false, true}, {false, false}}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sensors.start(QStringLiteral("0"));
        pulse.run();
        ASSERT_TRUE(pulse.actuarRelease().liberacaoActuarAtiva);
        for (int i = 0; i < c.ticks.size(); ++i) {
            journal.clear();
            tick(c.ticks[i]);
            // Only the ending entries may appear; any DTR change during the release would show
            // here.
            EXPECT_EQ(journal, i == c.endingTick ? Ended : QStringList()) << "tick " << i << ", DTR left alone";
        }
        // RTS stays raised only in the case whose release was never ended.
        EXPECT_EQ(port.rts(), c.endingTick < 0);

        // The release time-out ends a release nobody used, and only that.
        journal.clear();
        sensors.releaseTimedOut();
        EXPECT_EQ(journal, c.endingTick < 0 ? Ended : QStringList());
        // Either way no release is left active.
        EXPECT_FALSE(pulse.actuarRelease().liberacaoActuarAtiva);
    }
}

TEST_F(ActuarSensorsTest, WhileIdleDtrFollowsTheSensorsByTheMode)
{
    const Lines Sensors[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    const struct
    {
        QString mode;
        QString dtr; // for each of Sensors: + raised, - lowered, . left alone
        int logged;
    } cases[] = {
        {QStringLiteral("0"), QStringLiteral("-+++"), 0}, {QStringLiteral("1"), QStringLiteral("-+--"), 0},
        {QStringLiteral("2"), QStringLiteral("--+-"), 0}, {QStringLiteral("7"), QStringLiteral("...."), 0},
        {QString(), QStringLiteral("...."), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        // Counted as a difference, so lines logged by earlier cases do not count.
        const int before = errorLines();
        sensors.start(c.mode);
        QString dtr;
        for (const Lines &lines : Sensors) {
            journal.clear();
            tick(lines);
            // Any other journal gives '?', so unexpected entries fail the comparison.
            dtr += journal.isEmpty()                                                  ? QLatin1Char('.')
                   : journal == QStringList{QStringLiteral("MSCommActuar: dtr up")}   ? QLatin1Char('+')
                   : journal == QStringList{QStringLiteral("MSCommActuar: dtr down")} ? QLatin1Char('-')
                                                                                      : QLatin1Char('?');
        }
        EXPECT_EQ(dtr, c.dtr);
        EXPECT_EQ(errorLines() - before, c.logged);
    }
}

TEST_F(ActuarSensorsTest, TheHiddenLabelsShowTheFourLines)
{
    // Mode 9 drives no DTR; RTS is raised by hand, so the labels show it without a release.
    sensors.start(QStringLiteral("9"));
    port.setRts(true);

    tick({true, false});

    QStringList texts;
    for (const QLabel &label : labels)
        texts.append(label.text());
    // DSR active and CTS inactive give the first two texts, and RTS, raised by hand, reads TRUE.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("FECHADO"), QStringLiteral("ABERTO"), QStringLiteral("FALSE"),
                                  QStringLiteral("TRUE")}));
    EXPECT_TRUE(sensors.isActive());
    sensors.stop();
    EXPECT_FALSE(sensors.isActive());
}

} // namespace

// The sensor port lost while a release waits for the passage: the release ends with it, so RTS
// is down when the port opens again and the turnstile does not open late.
TEST_F(ActuarSensorsTest, AReleaseUnderWayEndsWithItsPortsLoss)
{
    sensors.start(QStringLiteral("0"));
    pulse.run();
    ASSERT_TRUE(pulse.actuarRelease().liberacaoActuarAtiva);
    journal.clear();

    // The port is lost in the middle of the release.
    port.hangUp();

    EXPECT_FALSE(pulse.actuarRelease().liberacaoActuarAtiva);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("MSCommActuar: close"), QStringLiteral("context: PulsoON hidden"),
                                    QStringLiteral("MSCommActuar: rts down")}));
    // The loss writes one error line.
    EXPECT_EQ(errorLines(), 1);
    // One pass of the port watch opens the port again.
    sensors.portWatch().check();
    EXPECT_TRUE(port.isOpen());
    EXPECT_FALSE(port.rts());
}
