#include "turnstiles/MakerLibrary.h"

#include "core/ProgramExit.h"
#include "fakes/topdata/TopdataPeer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using turnstiles::MakerLibrary;

namespace {

using Ping = unsigned char (*)(int);

// The Inner library's stand-in serves as any maker's library here.
class MakerLibraryTest : public ::testing::Test
{
protected:
    // Resolves only PingOnLine, so functions() has that one entry, at index 0.
    bool load(MakerLibrary &library)
    {
        return library.load(fakes::TopdataPeer::file(), {QStringLiteral("PingOnLine")});
    }

    // A job calling PingOnLine(number) through the resolved table.
    std::function<int()> ping(MakerLibrary &library, int number)
    {
        // The table holds untyped addresses in the order of the names given to load, so the caller
        // casts each to the function's real signature.
        const auto function = reinterpret_cast<Ping>(library.functions().at(0));
        return [function, number] { return int(function(number)); };
    }

    fakes::TopdataPeer standIn;
};

TEST_F(MakerLibraryTest, AMissingFileOrFunctionRefusesTheLoadAndNamesIt)
{
    const QString missing = QStringLiteral("/nonexistent/libEasyInner.so");
    const struct
    {
        QString file;
        QString error;
    } cases[] = {
        {missing, QStringLiteral("biblioteca /nonexistent/libEasyInner.so não encontrada")},
        {fakes::TopdataPeer::fileWithoutPing(),
         QStringLiteral("função PingOnLine ausente em ") + fakes::TopdataPeer::fileWithoutPing()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        MakerLibrary library;
        // Both names must resolve. The first case fails on the file, the second on PingOnLine, the
        // name its error gives.
        EXPECT_FALSE(library.load(c.file, {QStringLiteral("AcionarBipCurto"), QStringLiteral("PingOnLine")}));
        EXPECT_EQ(library.errorString(), c.error);
        EXPECT_FALSE(library.isLoaded());
        bool answered = false;
        // An unloaded library takes the job but never answers it, at least within the 20 ms waited
        // here.
        library.run<int>([] { return 0; }, [&](std::optional<int>) { answered = true; });
        QTest::qWait(20);
        EXPECT_FALSE(answered);
    }
}

TEST_F(MakerLibraryTest, JobsRunInOrderOffTheOwningThreadAndAnswerOnIt)
{
    MakerLibrary library;
    ASSERT_TRUE(load(library));
    standIn.script("PingOnLine", 7);
    QList<std::pair<int, int>> answers; // number, result
    QList<bool> onOwningThread;
    QList<bool> jobOnOwningThread;
    for (int number : {1, 2, 3}) {
        const auto call = ping(library, number);
        library.run<int>(
            [&, call] {
                jobOnOwningThread.append(QThread::currentThread() == qApp->thread());
                return call();
            },
            [&, number](std::optional<int> result) {
                onOwningThread.append(QThread::currentThread() == qApp->thread());
                answers.append({number, result.value_or(-1)});
            });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 5000));
    // The answers keep the order the jobs were given, and each carries its own job's result.
    EXPECT_EQ(answers, (QList<std::pair<int, int>>{{1, 7}, {2, 0}, {3, 0}}));
    EXPECT_EQ(onOwningThread, (QList<bool>{true, true, true}));
    EXPECT_EQ(jobOnOwningThread, (QList<bool>{false, false, false}));
    EXPECT_EQ(standIn.journal(), (QStringList{QStringLiteral("PingOnLine(1)"), QStringLiteral("PingOnLine(2)"),
                                              QStringLiteral("PingOnLine(3)")}));
}

// The bound counts from when a job is given; a job held up behind a slow one can pass it too.
TEST_F(MakerLibraryTest, AJobPastItsBoundFailsAndItsLateAnswerIsDropped)
{
    MakerLibrary library;
    // The bound of 60 ms is well under the 300 ms delay, so the answer must come as nullopt long
    // before the call returns, which the check under 250 ms holds.
    library.setBoundMs(60);
    ASSERT_TRUE(load(library));
    standIn.delay("PingOnLine", 300);
    QList<std::optional<int>> answers;
    QElapsedTimer clock;
    clock.start();
    library.run<int>(ping(library, 1), [&](std::optional<int> result) { answers.append(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 5000));
    EXPECT_LT(clock.elapsed(), 250);
    EXPECT_EQ(answers, QList<std::optional<int>>{std::nullopt});

    standIn.delay("PingOnLine", 0);
    library.setBoundMs(MakerLibrary::DefaultBoundMs);
    library.run<int>(ping(library, 2), [&](std::optional<int> result) { answers.append(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 5000));
    // The first call returns near 300 ms. This pause gives its late result time to show up as a
    // third answer, which it must not.
    QTest::qWait(50);
    EXPECT_EQ(answers, (QList<std::optional<int>>{std::nullopt, 0}));
}

TEST_F(MakerLibraryTest, FinishWaitsABoundedTimeForTheCallUnderWayAndAnswersNoMore)
{
    MakerLibrary library;
    ASSERT_TRUE(load(library));
    standIn.delay("PingOnLine", 60000);
    int answers = 0;
    library.run<int>(ping(library, 1), [&](std::optional<int>) { ++answers; });
    library.run<int>(ping(library, 2), [&](std::optional<int>) { ++answers; });

    QElapsedTimer clock;
    clock.start();
    // The worker is still in the first call, held for 60 s, so even an empty job cannot run within
    // 50 ms.
    EXPECT_FALSE(library.runAndWait([] {}, 50));
    library.finish(50);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(library.isLoaded());
    // After finish the library is unloaded, and runAndWait refuses at once.
    EXPECT_FALSE(library.runAndWait([] {}, 50));
    // The worker held by the call is kept, never detached: the process's end would not wait for it.
    const QString kept = QStringLiteral("a chamada à biblioteca %1").arg(QFileInfo(fakes::TopdataPeer::file()).fileName());
    EXPECT_TRUE(core::leftRunning().contains(kept)) << core::leftRunning().join(u';').toStdString();

    standIn.wake();
    QTest::qWait(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !core::leftRunning().contains(kept); }, 5000));
    EXPECT_EQ(answers, 0);
    // Only job 1 reached the library. Job 2 was dropped by finish, and neither job answered.
    EXPECT_EQ(standIn.count(QStringLiteral("PingOnLine")), 1);
}

} // namespace
