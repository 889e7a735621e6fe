#include "core/files/IniFile.h"
#include "core/files/StationFolder.h"
#include "core/log/ErrorLog.h"
#include "core/log/ErrorLogWriter.h"
#include "support/FileSizeLimit.h"
#include "support/ShownWriteFailures.h"
#include "support/StationFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace core;
using testing_support::StationFolder;

namespace {

const QString Procedure = QStringLiteral("ExecutaComandoFacial");

TEST(ErrorLogFlood, RepeatsAreCountedPerTextAndNoOtherTextIsLost)
{
    StationFolder folder(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 5)));
    for (int i = 0; i < 1000; ++i) {
        logError(Procedure, QStringLiteral("porta fechada"));
        if (i % 100 == 0)
            logError(Procedure, QStringLiteral("comando recusado"));
    }
    logError(Procedure, QStringLiteral("outro erro"), 13);
    Clock::advance(1);
    logError(Procedure, QStringLiteral("porta fechada"));
    Clock::advance(1);
    logError(Procedure, QStringLiteral("sozinho"));

    EXPECT_EQ(folder.errorLog(),
              (QStringList{QStringLiteral("(0) porta fechada :: ExecutaComandoFacial"),
                           QStringLiteral("(0) comando recusado :: ExecutaComandoFacial"),
                           QStringLiteral("(13) outro erro :: ExecutaComandoFacial"),
                           QStringLiteral("(0) comando recusado (repetido mais 9 vezes) :: ExecutaComandoFacial"),
                           QStringLiteral("(0) porta fechada (repetido mais 999 vezes) :: ExecutaComandoFacial"),
                           QStringLiteral("(0) sozinho :: ExecutaComandoFacial")}));
    EXPECT_LT(folder.readFile(QStringLiteral("acesso.ini")).size(), 1000);
}

TEST(ErrorLogFlood, ASourceWritesTenTextsASecondAndCountsTheOthers)
{
    StationFolder folder(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 5)));
    for (int i = 0; i < 1000; ++i)
        logError(Procedure, QStringLiteral("comando %1").arg(i));
    logErrorLine(QStringLiteral("bilhete"), QStringLiteral("Bilhete coletado: 1"));
    logErrorLine(QStringLiteral("bilhete"), QStringLiteral("Bilhete coletado: 1"));
    Clock::advance(1);
    // A line of another source reports what the seconds that are over held back.
    logError(QStringLiteral("Timer2_Timer"), QStringLiteral("Overflow"), 6);

    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("(0) comando %1 :: ExecutaComandoFacial").arg(i);
    expected << QStringLiteral("Bilhete coletado: 1")
             << QStringLiteral("(0) mais 990 linhas de outros textos omitidas :: ExecutaComandoFacial")
             << QStringLiteral("Bilhete coletado: 1 (repetido mais 1 vezes)")
             << QStringLiteral("(6) Overflow :: Timer2_Timer");
    QStringList logged = folder.errorLog();
    ASSERT_EQ(logged.size(), expected.size());
    // The two reports of the sweep come in no fixed order.
    std::sort(logged.begin() + 11, logged.end() - 1);
    std::sort(expected.begin() + 11, expected.end() - 1);
    EXPECT_EQ(logged, expected);
}

TEST(ErrorLogFlood, AHeldCountIsWrittenOnceItsSecondIsOverAndAtTheEnd)
{
    StationFolder folder(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 5)));
    const QString refused = QStringLiteral("(0) recusado :: ExecutaComandoFacial");
    for (int i = 0; i < 20; ++i)
        logError(Procedure, QStringLiteral("recusado"));
    reportEndedRepeats(); // the repeats' second is not over
    EXPECT_EQ(folder.errorLog(), QStringList{refused});

    Clock::advance(1);
    reportEndedRepeats();
    reportEndedRepeats(); // once only
    const QString counted = QStringLiteral("(0) recusado (repetido mais 19 vezes) :: ExecutaComandoFacial");
    EXPECT_EQ(folder.errorLog(), (QStringList{refused, counted}));
    EXPECT_EQ(IniFile(folder.iniPath()).keys(ErrorLogSection),
              (QStringList{QStringLiteral("2026-12-12 08:30:05"), QStringLiteral("2026-12-12 08:30:06")}));

    // The end writes the counts of the second still running, and the lines left out.
    for (int i = 0; i < 5; ++i)
        logError(Procedure, QStringLiteral("recusado"));
    for (int i = 0; i < 12; ++i)
        logError(Procedure, QStringLiteral("comando %1").arg(i));
    endErrorLog();
    const QStringList log = folder.errorLog();
    ASSERT_EQ(log.size(), 14);
    EXPECT_EQ(log.mid(12), (QStringList{QStringLiteral("(0) recusado (repetido mais 4 vezes) :: ExecutaComandoFacial"),
                                        QStringLiteral("(0) mais 3 linhas de outros textos omitidas :: "
                                                       "ExecutaComandoFacial")}));
}

// Workers log from their own threads at once: every line and every repeat is counted once.
TEST(ErrorLogFlood, LinesOfSeveralThreadsAtOnceAreCountedExactly)
{
    StationFolder folder(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 5)));
    constexpr int Threads = 8;
    constexpr int Lines = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < Lines; ++i) {
                logError(QStringLiteral("Worker%1").arg(t), QStringLiteral("falha"));
                logError(QStringLiteral("Shared"), QStringLiteral("comum"));
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    Clock::advance(1);
    reportEndedRepeats();

    QStringList expected{QStringLiteral("(0) comum :: Shared"),
                         QStringLiteral("(0) comum (repetido mais %1 vezes) :: Shared").arg(Threads * Lines - 1)};
    for (int t = 0; t < Threads; ++t)
        expected << QStringLiteral("(0) falha :: Worker%1").arg(t)
                 << QStringLiteral("(0) falha (repetido mais %1 vezes) :: Worker%2").arg(Lines - 1).arg(t);
    QStringList logged = folder.errorLog();
    std::sort(logged.begin(), logged.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(logged, expected);
}

TEST(ErrorLogBound, OldestLinesMoveToTheFileOfTheirDayInOrder)
{
    StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
    QStringList ini{QStringLiteral("[Geral]"), QStringLiteral("Fotos=c:\\fotos\\"), QStringLiteral("[Log de erros]"),
                    QStringLiteral("antigo=(0) sem data :: x")};
    for (int i = 0; i < ErrorLogWriter::MaxKept - 11; ++i)
        ini << QStringLiteral("2026-03-09 08:00:00 #%1=(0) linha %1 :: x").arg(i + 2);
    ini << QStringLiteral("[Outra]") << QStringLiteral("Chave=1");
    folder.writeIni(ini);

    for (int i = 0; i < 30; ++i)
        logError(QStringLiteral("Procedimento%1").arg(i), QStringLiteral("falha"));

    const QStringList log = folder.errorLog();
    ASSERT_EQ(log.size(), ErrorLogWriter::MaxKept);
    EXPECT_EQ(log.first(), QStringLiteral("(0) linha 21 :: x"));
    EXPECT_EQ(log[ErrorLogWriter::MaxKept - 31], QStringLiteral("(0) linha 4990 :: x"));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(log[ErrorLogWriter::MaxKept - 30 + i], QStringLiteral("(0) falha :: Procedimento%1").arg(i));

    QByteArray moved;
    for (int i = 2; i <= 20; ++i)
        moved += QStringLiteral("2026-03-09 08:00:00 #%1=(0) linha %1 :: x\r\n").arg(i).toLatin1();
    EXPECT_EQ(folder.readFile(QStringLiteral("acesso-erros-2026-03-09.log")), moved);
    EXPECT_EQ(folder.readFile(QStringLiteral("acesso-erros-2026-03-10.log")),
              QByteArray("antigo=(0) sem data :: x\r\n"));

    const QByteArray file = folder.readFile(QStringLiteral("acesso.ini"));
    EXPECT_TRUE(file.startsWith("[Geral]\r\nFotos=c:\\fotos\\\r\n[Log de erros]\r\n2026-03-09 08:00:00 #21="));
    EXPECT_TRUE(file.endsWith("=(0) falha :: Procedimento29\r\n[Outra]\r\nChave=1\r\n"));
}

// Lines met while the disk is full (here a file-size limit) are kept and written, in order, once
// it takes them; the status line names the failure until then. Beyond the bound of lines
// waiting, those dropped are counted in a line of their own.
TEST(ErrorLogFullDisk, LinesAreKeptUntilTheDiskTakesThemAndThoseBeyondTheBoundAreCounted)
{
    const struct
    {
        const char *name;
        int lines;
    } cases[] = {{"a few lines", 3}, {"more than the bound", int(ErrorLogWriter::MaxWaiting) + 25}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Fotos=c:\\fotos\\")});
        const testing_support::ShownWriteFailures failures(folder.path());
        {
            const testing_support::FileSizeLimit fullDisk(16);
            // Ten texts a second, so that no flood gate holds one back.
            for (int i = 0; i < c.lines; ++i) {
                if (i % 10 == 0)
                    Clock::advance(1);
                logErrorLine(QStringLiteral("Teste"), QStringLiteral("(0) linha %1 :: Teste").arg(i));
            }
            flushErrorLog();
            flushErrorLog(); // a second try while the disk is still full
            EXPECT_EQ(folder.errorLog(), QStringList());
        }
        flushErrorLog();
        const QStringList shown = failures.shown();

        const qsizetype kept = std::min<qsizetype>(c.lines, ErrorLogWriter::MaxWaiting);
        QStringList expected;
        for (int i = 0; i < kept; ++i)
            expected << QStringLiteral("(0) linha %1 :: Teste").arg(i);
        if (c.lines > kept)
            expected << QStringLiteral("(0) %1 linhas do log de erros descartadas: mais de %2 à espera da gravação "
                                       ":: ErrorLogWriter")
                            .arg(c.lines - kept)
                            .arg(ErrorLogWriter::MaxWaiting);
        // The section keeps the newest lines; the older ones went to the file of their day.
        const qsizetype moved = std::max<qsizetype>(0, expected.size() - ErrorLogWriter::MaxKept);
        EXPECT_EQ(folder.errorLog(), expected.mid(moved));
        EXPECT_EQ(folder.readFile(QStringLiteral("acesso-erros-2026-03-10.log")).count('\n')
                      + folder.readFile(QStringLiteral("acesso-erros-2026-03-11.log")).count('\n'),
                  moved);
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Log de erros não gravado (")));
        EXPECT_TRUE(shown[0].endsWith(QStringLiteral("(0) linha 0 :: Teste"))) << shown[0].toStdString();
        EXPECT_EQ(failures.withdrawn(), shown);
    }
}

// The lines a try under way holds count against the bound: while the writer shows its first
// failure, more lines than the bound come, and those beyond it are dropped and counted.
TEST(ErrorLogFullDisk, TheLinesOfATryUnderWayCountAgainstTheBound)
{
    StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
    folder.writeIni({QStringLiteral("[Geral]")});
    std::promise<void> tryUnderWay;
    std::once_flag told;
    std::promise<void> goOn;
    const std::shared_future<void> wentOn = goOn.get_future().share();
    setWriteFailureShown([&tryUnderWay, &told, wentOn](const QString &) {
        std::call_once(told, [&tryUnderWay] { tryUnderWay.set_value(); });
        wentOn.wait();
    });
    const int lines = int(ErrorLogWriter::MaxWaiting) + 10;
    {
        const testing_support::FileSizeLimit fullDisk(16);
        logErrorLine(QStringLiteral("Teste"), QStringLiteral("(0) linha 0 :: Teste"));
        tryUnderWay.get_future().wait();
        for (int i = 1; i < lines; ++i) {
            if (i % 10 == 0)
                Clock::advance(1);
            logErrorLine(QStringLiteral("Teste"), QStringLiteral("(0) linha %1 :: Teste").arg(i));
        }
        goOn.set_value();
        flushErrorLog();
    }
    flushErrorLog();
    setWriteFailureShown({});

    const QStringList log = folder.errorLog();
    const qsizetype moved = folder.readFile(QStringLiteral("acesso-erros-2026-03-10.log")).count('\n')
                            + folder.readFile(QStringLiteral("acesso-erros-2026-03-11.log")).count('\n');
    EXPECT_EQ(moved + log.size(), ErrorLogWriter::MaxWaiting + 1);
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.last(), QStringLiteral("(0) 10 linhas do log de erros descartadas: mais de %1 à espera da gravação "
                                         ":: ErrorLogWriter")
                              .arg(ErrorLogWriter::MaxWaiting));
    EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("(0) linha %1 :: Teste").arg(ErrorLogWriter::MaxWaiting - 1));
}

// A run ends while its "acesso.ini" takes no line (a file-size limit below its size): the lines
// wait beside it, and the next start writes them, with when they were met.
TEST(ErrorLogFullDisk, LinesUnwrittenAtTheEndAreWrittenByTheNextStart)
{
    StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Fotos=") + QString(2000, QLatin1Char('x'))});
    const testing_support::ShownWriteFailures failures(folder.path());
    {
        const testing_support::FileSizeLimit fullDisk(1000);
        ErrorLogWriter endingRun;
        endingRun.add(
            {folder.iniPath(), QStringLiteral("2026-03-10 09:59:58"), QStringLiteral("(0) linha 1 :: Teste")});
        endingRun.add(
            {folder.iniPath(), QStringLiteral("2026-03-10 09:59:59"), QStringLiteral("(0) linha 2 :: Teste")});
        endingRun.flush();
    }
    EXPECT_EQ(folder.errorLog(), QStringList());

    ErrorLogWriter nextStart;
    nextStart.takeLeftOver(folder.iniPath());
    nextStart.flush();
    EXPECT_EQ(folder.errorLog(),
              (QStringList{QStringLiteral("(0) linha 1 :: Teste"), QStringLiteral("(0) linha 2 :: Teste"),
                           QStringLiteral("(0) 2 linhas do log de erros do fim da execução anterior, de 2026-03-10 "
                                          "09:59:58, gravadas agora :: ErrorLogWriter")}));
    EXPECT_FALSE(QFile::exists(ErrorLogWriter::leftOverFile(folder.iniPath())));
}

// A run's end keeps its lines beside "acesso.ini" while the disk is full (here a file-size
// limit): the kept file takes a part of them, cut mid-line, or not even the line that counts them.
// The next start writes the whole lines and counts those the file did not take whole, with when
// they were kept: the end's time from its count, or the file's own when the count itself was cut.
TEST(ErrorLogFullDisk, LinesTheKeptFileDidNotTakeWholeAreCountedByTheNextStart)
{
    const struct
    {
        const char *name;
        rlim_t limit;
        int whole;
        int lost;
        bool counted; // the line that counts them is whole
    } cases[] = {{"cut in its lines", 500, 1, 2, true}, {"cut in its count", 40, 0, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Fotos=") + QString(2000, QLatin1Char('x'))});
        const testing_support::ShownWriteFailures failures(folder.path());
        const auto line = [](int i) {
            return QStringLiteral("(0) linha %1 %2 :: Teste").arg(i).arg(QString(180, QLatin1Char('y')));
        };
        {
            const testing_support::FileSizeLimit fullDisk(c.limit);
            ErrorLogWriter endingRun;
            for (int i = 1; i <= 3; ++i)
                endingRun.add({folder.iniPath(), QStringLiteral("2026-03-10 09:59:5%1").arg(i + 6), line(i)});
            endingRun.flush();
        }
        const QString kept = ErrorLogWriter::leftOverFile(folder.iniPath());
        ASSERT_TRUE(QFile::exists(kept));
        const QString fileTime = QFileInfo(kept).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

        ErrorLogWriter nextStart;
        nextStart.takeLeftOver(folder.iniPath());
        nextStart.flush();
        QStringList expected;
        for (int i = 1; i <= c.whole; ++i)
            expected << line(i);
        if (c.whole > 0)
            expected << QStringLiteral("(0) %1 linhas do log de erros do fim da execução anterior, de 2026-03-10 "
                                       "09:59:57, gravadas agora :: ErrorLogWriter")
                            .arg(c.whole);
        expected << QStringLiteral("(0) %1 linha(s) do log de erros do fim da execução anterior, de %2, perdida(s): "
                                   "%3 não as recebeu inteiras :: ErrorLogWriter")
                        .arg(c.lost)
                        .arg(c.counted ? QStringLiteral("2026-03-10 10:00:00") : fileTime, kept);
        EXPECT_EQ(folder.errorLog(), expected);
        EXPECT_FALSE(QFile::exists(kept));
    }
}

// The kept file goes only once its lines are in the log: a start whose disk is still full leaves
// it as it was (a kill then loses nothing, and its end adds nothing of it again), and the lines go
// in once space is back in the same run, or at the next start.
TEST(ErrorLogFullDisk, TheKeptFileGoesOnlyOnceItsLinesAreInTheLog)
{
    for (const bool spaceBackInTheRun : {true, false}) {
        SCOPED_TRACE(spaceBackInTheRun ? "space back in the run" : "space back at the next start");
        StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Fotos=") + QString(2000, QLatin1Char('x'))});
        const testing_support::ShownWriteFailures failures(folder.path());
        const QStringList lines = {QStringLiteral("(0) linha 1 :: Teste"), QStringLiteral("(0) linha 2 :: Teste")};
        std::optional<testing_support::FileSizeLimit> fullDisk(std::in_place, 1000);
        {
            ErrorLogWriter endingRun;
            endingRun.add({folder.iniPath(), QStringLiteral("2026-03-10 09:59:58"), lines[0]});
            endingRun.add({folder.iniPath(), QStringLiteral("2026-03-10 09:59:59"), lines[1]});
        }
        const QString kept = ErrorLogWriter::leftOverFile(folder.iniPath());
        const QByteArray keptBytes = folder.readFile(QFileInfo(kept).fileName());
        ASSERT_FALSE(keptBytes.isEmpty());

        {
            ErrorLogWriter stillFull;
            stillFull.takeLeftOver(folder.iniPath());
            stillFull.flush();
            EXPECT_EQ(folder.readFile(QFileInfo(kept).fileName()), keptBytes) << "a kill now loses nothing";
            if (spaceBackInTheRun) {
                fullDisk.reset();
                stillFull.flush();
                EXPECT_FALSE(QFile::exists(kept));
            }
        }
        if (!spaceBackInTheRun) {
            EXPECT_EQ(folder.readFile(QFileInfo(kept).fileName()), keptBytes) << "its end kept nothing twice";
            fullDisk.reset();
            ErrorLogWriter nextStart;
            nextStart.takeLeftOver(folder.iniPath());
            nextStart.flush();
            EXPECT_FALSE(QFile::exists(kept));
        }
        EXPECT_EQ(folder.errorLog(),
                  lines
                      + QStringList{QStringLiteral("(0) 2 linhas do log de erros do fim da execução anterior, de "
                                                   "2026-03-10 09:59:58, gravadas agora :: ErrorLogWriter")});
    }
}

} // namespace
