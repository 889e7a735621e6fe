#include "app/MemberWindowOpen.h"
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/window/MainWindow.h"
#include "handoff/HistoryJournal.h"
#include "support/DemoFolder.h"
#include "support/FileGone.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

constexpr int WaitMs = 10000;

// SIGTERM (a PC shutting down), SIGHUP and SIGINT (Ctrl+C) end the station as its close button does, also while
// a member window is open: the open access is finished, its history row is in the table (none
// waits in the journal for the next start) and the program ends normally.
TEST(StationEnd, TheTerminationSignalsEndTheStationAsTheCloseButtonDoes)
{
    const struct
    {
        const char *name;
        std::function<void(Station &)> end;
    } cases[] = {
        {"close button",
         [](Station &station) { station.window().fechaButton(core::MainWindow::FecharButton)->trigger(); }},
        {"SIGTERM", [](Station &) { std::raise(SIGTERM); }},
        {"SIGHUP", [](Station &) { std::raise(SIGHUP); }},
        {"SIGINT (Ctrl+C)", [](Station &) { std::raise(SIGINT); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::DemoFolder demo;
        const QString journal =
            QFileInfo(demo.databaseFile()).absoluteDir().filePath(handoff::HistoryJournal::fileName({}));
        {
            Station station(noBroadcast(), 0);
            station.window().show();
            ASSERT_TRUE(station.start());
            bool endedWhileOpen = false;
            whileMemberWindowOpen([&] {
                c.end(station);
                endedWhileOpen = QTest::qWaitFor([&demo] { return demo.exitCode != -1; }, WaitMs);
            });

            QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000101")); // the staff user

            EXPECT_TRUE(endedWhileOpen);
            EXPECT_EQ(demo.exitCode, 0);
            EXPECT_EQ(historyRows(), 1);
            EXPECT_TRUE(testing_support::holdsNothing(journal));
        }
        EXPECT_TRUE(testing_support::goneSoon(journal)) << "the program's end removes it";
    }
}

} // namespace
