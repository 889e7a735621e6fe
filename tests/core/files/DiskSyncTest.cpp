#include "core/ProgramExit.h"
#include "core/files/DiskSync.h"
#include "support/SlowDisk.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

using testing_support::SlowDisk;

namespace {

void put(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}\n");
}

// Waits until nothing left under the name what still runs; false after a few seconds.
bool endedAtLast(const QString &what)
{
    QDeadlineTimer limit(std::chrono::seconds(10));
    while (core::leftRunning().contains(what) && !limit.hasExpired())
        std::this_thread::yield();
    return !core::leftRunning().contains(what);
}

// At the close a disk that does not answer holds the sync's end only for its bound: what did not
// reach the disk is named (the sync under way first, then those waiting), and the object goes
// without waiting for its thread, which is kept to the process's end and runs what was asked
// once the disk answers.
TEST(DiskSync, AtTheCloseADiskThatDoesNotAnswerIsWaitedForOnlyItsBound)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("diario.jsonl"));
    const QString other = dir.filePath(QStringLiteral("outro.jsonl"));
    const QString settled = dir.filePath(QStringLiteral("acertado.jsonl"));
    for (const QString &path : {journal, other, settled})
        put(path);
    SlowDisk disk; // outlives the thread that the close keeps
    const QString what = QStringLiteral("o disco do teste");
    std::optional<core::DiskSync> sync(std::in_place, disk.sync());
    sync->later(journal, true);
    ASSERT_TRUE(disk.waitForASync());
    sync->later(other, false);
    sync->removeLater(settled, {});

    QElapsedTimer close;
    close.start();
    const QStringList unfinished = sync->end(std::chrono::milliseconds(50), what);
    auto gone = std::async(std::launch::async, [&sync] { sync.reset(); });
    const bool goneInTime = gone.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const qint64 closeMs = close.elapsed();
    const QStringList runningAtTheEnd = core::leftRunning();
    disk.letGo();
    gone.wait();
    ASSERT_TRUE(endedAtLast(what));

    EXPECT_TRUE(goneInTime) << "its end waited for the disk";
    EXPECT_LT(closeMs, 5000);
    EXPECT_EQ(unfinished,
              QStringList({journal + QStringLiteral(" e sua pasta"), other, QStringLiteral("a remoção de ") + settled}));
    EXPECT_TRUE(runningAtTheEnd.contains(what)) << runningAtTheEnd.join(u';').toStdString();
    // Once the disk answers, the kept thread does what was asked.
    EXPECT_EQ(disk.files(), 2);
    EXPECT_EQ(disk.folders(), 1);
    EXPECT_FALSE(QFile::exists(settled));
}

// A disk that answers in time: nothing is named and nothing is left to the process's end.
TEST(DiskSync, AtTheCloseADiskThatAnswersLeavesNothing)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("diario.jsonl"));
    put(journal);
    SlowDisk disk;
    disk.letGo();
    const QString what = QStringLiteral("o disco do teste que responde");
    {
        core::DiskSync sync(disk.sync(), std::chrono::hours(1)); // held: the close runs it at once
        sync.later(journal, false);
        EXPECT_TRUE(sync.end(std::chrono::seconds(10), what).isEmpty());
    }
    EXPECT_EQ(disk.files(), 1);
    EXPECT_FALSE(core::leftRunning().contains(what));
}

// Every wait at the close draws from one deadline: stuck one after the other, they end within
// it, and the tail kept for the last waits is not taken by the others. Before a close begins, and
// after a new run resets it, a wait has its own bound.
TEST(ProgramExit, EveryWaitAtTheCloseDrawsFromOneDeadline)
{
    using namespace std::chrono_literals;
    const std::chrono::milliseconds own = 2s;
    EXPECT_EQ(core::closeWait(own), own);
    EXPECT_EQ(core::lastCloseWait(own), own);

    QTemporaryDir dir;
    SlowDisk disk;
    std::optional<core::DiskSync> first(std::in_place, disk.sync());
    std::optional<core::DiskSync> second(std::in_place, disk.sync());
    for (core::DiskSync *sync : {&*first, &*second}) {
        const QString path = dir.filePath(QString::number(quintptr(sync)));
        put(path);
        sync->later(path, false);
    }
    ASSERT_TRUE(disk.waitForASync());

    QElapsedTimer close;
    close.start();
    core::beginClose(400ms, 150ms);
    core::beginClose(10s, 2s); // the first deadline holds
    EXPECT_LE(core::closeWait(own), 250ms);
    EXPECT_FALSE(first->finish(core::closeWait(own)));
    EXPECT_FALSE(second->finish(core::closeWait(own)));
    const qint64 waitsMs = close.elapsed();
    EXPECT_EQ(core::closeWait(own), 0ms);
    const std::chrono::milliseconds last = core::lastCloseWait(own);
    EXPECT_GT(last, 0ms);
    EXPECT_LE(last, 150ms);
    core::resetClose();
    EXPECT_EQ(core::closeWait(own), own);
    disk.letGo();
    first.reset();
    second.reset();

    EXPECT_GE(waitsMs, 240);
    EXPECT_LT(waitsMs, 1500) << "each wait took its own bound";
}

} // namespace
