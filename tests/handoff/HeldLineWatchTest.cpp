/*
 * Checks the held-line watch, whose 1000 ms timer runs only for inverted logic on a plain serial
 * turnstile port. When the port vanishes, the watch logs the loss once; when the port returns, it
 * reopens it and holds the line again. During an access it leaves the dropped line alone.
 * InvertedStation wires release, pulse, idle line, access end and watch onto one SerialPortLine: a
 * release drops the line and Fecha_Acesso holds it again. Logged lines are read back from the ini
 * to count and match them.
 */
#include "handoff/HeldLineWatch.h"

#include "ReleaseFakes.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "core/SerialPortLine.h"
#include "handoff/AccessEnd.h"
#include "handoff/IdleTurnstileLine.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseTimers.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/VanishingPort.h"

#include <gtest/gtest.h>

using namespace handoff;
using handoff_testing::FakeContext;
using handoff_testing::Journal;

namespace {

// Inverted logic on a turnstile port that can vanish.
struct InvertedLineFolder
{
    InvertedLineFolder()
    {
        // The base class is built before InvertedStation's members, so
        // SerialTurnstileSettings::read() there already sees this port and the inverted logic.
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Porta de Leitura da Catraca=") + device.path(),
                         QStringLiteral("Utilizar lógica invertida (SIM/NÃO)=SIM")});
    }

    testing_support::VanishingPort device;
    testing_support::StationFolder folder;
};

// The release drops the line, the end of the access holds it again, the watch keeps it held
// in between.
struct InvertedStation : InvertedLineFolder
{
    explicit InvertedStation(int releaseTimeoutMs = 5000)
    {
        timers.setReleaseTimeoutMs(releaseTimeoutMs);
        AccessEnd::Steps steps;
        // The access end's restoreSerialLine step runs idle.restore, and that is how Fecha_Acesso
        // holds the line again after a release.
        steps.stopReleaseTimers = [this] { timers.stopReleaseTimers(); };
        steps.restoreSerialLine = [this] { idle.restore(); };
        end = std::make_unique<AccessEnd>(std::move(steps));
        // This runs after every member exists, so the line starts held, just as the start-up
        // leaves it.
        idle.restore(); // the line at rest, as the start-up leaves it
    }

    // Held on the device that is there now: open, RTS up, and what it is sent reaches the device.
    bool heldOnDevice()
    {
        // Echoing "?" through the terminal proves the open port reaches the device present now;
        // with no terminal, the check fails before writing.
        return turnstile.isOpen() && turnstile.rts() && device.terminal() && turnstile.write("?")
               && device.terminal()->read(1) == "?";
    }
    QStringList logged() const
    {
        // The log is flushed first, so lines not yet written are counted too.
        core::flushErrorLog();
        const core::IniFile ini(folder.iniPath());
        QStringList lines;
        for (const QString &key : ini.keys(core::ErrorLogSection))
            lines.append(ini.value(core::ErrorLogSection, key).value_or(QString()));
        return lines;
    }

    Journal journal;
    FakeContext context{journal};
    testing_support::RecordingScreen screen;
    core::SerialPortLine turnstile;
    ReleaseTimers timers;
    SerialTurnstileSettings settings = SerialTurnstileSettings::read();
    SerialPulse pulse{settings, {&turnstile, nullptr, nullptr}, timers, context};
    ReleaseDispatch dispatch{ReleaseSettings::read(), context, screen, timers, pulse};
    IdleTurnstileLine idle{settings, &turnstile, context};
    std::unique_ptr<AccessEnd> end;
    HeldLineWatch watch{settings, turnstile, timers};
};

} // namespace

TEST(HeldLineWatch, AnIdleLineWhosePortCameBackIsHeldAgainAndReleases)
{
    InvertedStation station;
    ASSERT_FALSE(station.device.path().isEmpty());
    ASSERT_TRUE(station.heldOnDevice());
    station.watch.check();
    EXPECT_TRUE(station.logged().isEmpty()) << "a held line is left as it is";

    station.device.vanish();
    // Three checks with the port gone close it and log only one 8002 line, not one per check.
    station.watch.check();
    station.watch.check();
    station.watch.check();

    EXPECT_FALSE(station.turnstile.isOpen());
    QStringList logged = station.logged();
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("(8002) Falha no acionamento da porta serial ")))
        << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("[catraca livre até a porta voltar]")));
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral(":: HeldLineWatch")));

    ASSERT_TRUE(station.device.comeBack());
    // After the port comes back, two checks hold the line again and add a single line saying so.
    station.watch.check();
    station.watch.check();

    EXPECT_TRUE(station.heldOnDevice());
    logged = station.logged();
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[1].contains(QStringLiteral("Porta serial ") + station.device.path()
                                   + QStringLiteral(" de volta: linha da catraca em repouso mantida outra vez")))
        << logged[1].toStdString();

    // With inverted logic, the release drops the line by closing the port; Fecha_Acesso then holds
    // it again without logging anything.
    EXPECT_TRUE(station.dispatch.LiberaAcesso({}, false)) << "the release drops the line the watch held";
    EXPECT_FALSE(station.pulse.failure().has_value());
    EXPECT_FALSE(station.turnstile.isOpen());
    station.end->Fecha_Acesso();
    EXPECT_TRUE(station.heldOnDevice());
    EXPECT_EQ(station.logged().size(), 2);
}

// Timer2 of period 0 never runs, yet the access lasts until its end.
TEST(HeldLineWatch, DuringAnAccessTheDroppedLineIsLeftAloneAndHeldOnceTheAccessEnded)
{
    // The release timeout of 0 shows that the access, not a timer, keeps the watch away from the
    // line.
    for (const int releaseTimeoutMs : {5000, 0}) {
        SCOPED_TRACE(releaseTimeoutMs);
        InvertedStation station(releaseTimeoutMs);
        ASSERT_FALSE(station.device.path().isEmpty());
        ASSERT_TRUE(station.dispatch.LiberaAcesso({}, false));

        station.watch.check();
        EXPECT_FALSE(station.turnstile.isOpen()) << "the turnstile stays free for the access";

        // Gone during the access: its end cannot hold the line; the watch holds it once the port is back.
        station.device.vanish();
        station.watch.check();
        EXPECT_TRUE(station.logged().isEmpty());
        // With the device gone, Fecha_Acesso cannot hold the line and logs this, and the watch's
        // two checks add one more line of their own.
        station.end->Fecha_Acesso();
        EXPECT_FALSE(station.turnstile.isOpen());
        station.watch.check();
        station.watch.check();
        QStringList logged = station.logged();
        ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
        EXPECT_TRUE(logged[0].endsWith(QStringLiteral(":: Fecha_Acesso")));
        EXPECT_TRUE(logged[1].endsWith(QStringLiteral(":: HeldLineWatch")));

        ASSERT_TRUE(station.device.comeBack());
        // Once the port is back, one check is enough to hold the line again, which adds the third
        // logged line.
        station.watch.check();
        EXPECT_TRUE(station.heldOnDevice());
        EXPECT_EQ(station.logged().size(), 3);
    }
}

TEST(HeldLineWatch, RunsOnlyForALineHeldAtRest)
{
    // Settings are built in code rather than read from the ini, one flag per turnstile mode.
    const auto settings = [](bool inverted, const char *port, bool actuar = false, bool tecnibra = false) {
        SerialTurnstileSettings s;
        s.logicaInvertida = inverted;
        s.portaCatraca = QLatin1String(port);
        s.actuarSerial = actuar;
        s.tecnibraSerial = tecnibra;
        return s;
    };
    const struct
    {
        const char *mode;
        SerialTurnstileSettings settings;
        bool runs;
    } cases[] = {
        {"inverted logic", settings(true, "3"), true},
        {"plain pulse", settings(false, "3"), false},
        {"inverted logic on the keypad port", settings(true, "Y"), false},
        {"inverted logic under Actuar", settings(true, "3", true), false},
        {"Tecnibra", settings(true, "3", false, true), false},
    };
    for (const auto &c : cases) {
        Journal journal;
        handoff_testing::FakeSerialLine line(QStringLiteral("MSComm1"), journal);
        ReleaseTimers timers;
        HeldLineWatch watch(c.settings, line, timers);
        watch.start();
        EXPECT_EQ(watch.timer().isActive(), c.runs) << c.mode;
        EXPECT_EQ(watch.timer().interval(), 1000) << c.mode;
    }
}
