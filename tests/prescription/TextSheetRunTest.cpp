/*
 * Runs the text-sheet print of today's workout into a real PDF and checks what each run leaves
 * behind: the printed flag, the sheet's text, the history lines and the stored workout sequence. A
 * run calls ImprimirTreinoTexto, then session.write stands for the member passing the turnstile.
 * The session settles only once the PDF is whole, so the tests wait for pending() to clear before
 * they read history or sequence. The tests expect the letter of the printed workout to turn lower
 * case only when a done key holds "sim", in any case.
 */
#include "PdfSheet.h"
#include "PrescriptionFixture.h"
#include "core/settings/SettingKeys.h"
#include "prescription/SequenciaTreinos.h"
#include "prescription/TextSheetRun.h"
#include "prescription/WorkoutFlags.h"
#include "support/ShownWriteFailures.h"

#include <QFile>
#include <QPrinter>
#include <QTest>
#include <stdexcept>

namespace prescription_tests {
namespace {

using prescription::SequenciaTreinos;
using prescription::WorkoutPrint;

class TextSheetRunTest : public PrescriptionTest
{
protected:
    // A run whose member then passed the turnstile.
    prescription::WorkoutFlags run(bool cfg = false)
    {
        prescription::WorkoutFlags flags;
        prescription::ImprimirTreinoTexto(printer, QString::number(Member), cfg, flags, session);
        // write() only marks the turnstile as reached; history and sequence change once the file
        // is reported whole, so the wait of up to 10 s must come before any caller checks them.
        session.write();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !session.pending(); }, 10000)); // the file landed
        return flags;
    }
    // A sheet counts as printed only if its PDF exists at the fixture's path; tests that print
    // more than once remove the file first.
    bool printed() const { return QFile::exists(pdf.path()); }

    PdfSheet pdf;
    // pdf is declared before printer, and members are initialised in declaration order, so
    // pdf.target() exists when printer is built.
    prescription::SheetPrinter printer{pdf.target()};
};

TEST_F(TextSheetRunTest, PrintsTodaysWorkoutAndMarksItDone)
{
    // A and B are already done, so C is today's workout: the counter reads 03/03 and, with the
    // done key set, C turns into c.
    addPrescription(QStringLiteral("abC"));
    set(core::key::WorkoutDone.name(), QStringLiteral("SIM"));
    EXPECT_TRUE(run().PrescricaoImpressa);
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QLatin1String("03/03"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("TREINO C"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("(01) EXERCICIO C1"))) << text.toStdString();
    EXPECT_EQ(storedSequence(), QStringLiteral("abc"));
    // One history line for the one printed sheet.
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 1);
}

TEST_F(TextSheetRunTest, EitherDoneKeyInAnyCaseAdvancesTheSequence)
{
    // Each case sets one key after both are cleared; the third sets a null value, so it prints but
    // leaves the sequence alone. The two trailing blanks count toward the length: "ABc  " prints
    // as 01/05, the first of five characters.
    const struct
    {
        QString key, value, stored;
    } cases[] = {{core::key::WorkoutDone.name(), QStringLiteral("sim"), QStringLiteral("aBc  ")},
                 {core::key::WorkoutDoneTwoBlanks.name(), QStringLiteral("Sim"), QStringLiteral("aBc  ")},
                 {core::key::WorkoutDone.name(), QString(), QStringLiteral("ABc  ")}};
    addPrescription({});
    for (const auto &c : cases) {
        // Removes the previous pass's PDF so each pass is judged on its own sheet.
        QFile::remove(pdf.path());
        // The sequence is reset every pass, so each case starts with A pending.
        SequenciaTreinos::store(Member, QStringLiteral("ABc  "));
        set(core::key::WorkoutDone.name(), {});
        set(core::key::WorkoutDoneTwoBlanks.name(), {});
        set(c.key, c.value);
        EXPECT_TRUE(run(true).PrescricaoImpressa);
        EXPECT_TRUE(pdf.text().contains(QLatin1String("01/05")));
        EXPECT_EQ(storedSequence(), c.stored) << c.value.toStdString();
    }
    // History counts every printed sheet, including the third pass that left the sequence
    // unchanged: 3 lines.
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 3);
}

TEST_F(TextSheetRunTest, NothingToDoPrintsAndRecordsNothing)
{
    addPrescription(QStringLiteral("abc"));
    // All letters are lower case, so nothing is pending: no sheet, no file and no history line.
    EXPECT_FALSE(run().PrescricaoImpressa);
    EXPECT_FALSE(printed());
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
}

TEST_F(TextSheetRunTest, ALetterNamingNoWorkoutStopsBeforePrinting)
{
    addPrescription(QStringLiteral("D"));
    // The single pending letter D names no workout of the prescription, so the run throws
    // std::out_of_range before any file is written or history recorded.
    EXPECT_THROW(run(), std::out_of_range);
    EXPECT_FALSE(printed());
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
}

TEST_F(TextSheetRunTest, ASheetThatDidNotPrintRecordsNothing)
{
    addPrescription(QStringLiteral("A"));
    set(core::key::WorkoutDone.name(), QStringLiteral("SIM"));
    // The factory yields no QPrinter, so the sheet cannot print.
    printer = prescription::SheetPrinter([] { return std::unique_ptr<QPrinter>(); });
    const qsizetype logged = folder.errorLog().size();
    EXPECT_FALSE(run().PrescricaoImpressa);
    // Exactly one new error-log line, counted from the baseline taken before the run; no history,
    // and "A" stays upper case even though the done key is set.
    EXPECT_EQ(folder.errorLog().size(), logged + 1);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
    EXPECT_EQ(storedSequence(), QStringLiteral("A"));
}

// The sheet's file is written off the window's thread: its session counts only once the file is
// whole, told through the event loop after the turnstile was reached. A file that refused the
// sheet records nothing; its error is logged and shown until a sheet reaches the file again.
TEST_F(TextSheetRunTest, ASessionCountsOnlyOnceItsSheetsFileIsWhole)
{
    addPrescription(QStringLiteral("ABC"));
    set(core::key::WorkoutDone.name(), QStringLiteral("SIM"));
    const testing_support::ShownWriteFailures shown(folder.path());
    const QString refusing = folder.file(QStringLiteral("falta/treino.pdf")); // its folder is missing
    const struct
    {
        QString file;
        QString stored;
        int lines;
    } cases[] = {{refusing, QStringLiteral("ABC"), 0}, {pdf.path(), QStringLiteral("aBC"), 1}};
    // file is captured by reference, so the factory reads the current case's path when the run
    // builds its printer; it must be assigned before each call.
    QString file;
    printer = prescription::SheetPrinter([&file] {
        auto target = std::make_unique<QPrinter>(QPrinter::HighResolution);
        target->setOutputFormat(QPrinter::PdfFormat);
        target->setOutputFileName(file);
        return target;
    });
    for (const auto &c : cases) {
        file = c.file;
        prescription::WorkoutFlags flags;
        prescription::ImprimirTreinoTexto(printer, QString::number(Member), false, flags, session);
        // The flag is set once the sheet is handed over, before the file is known to be whole, so
        // it is true even for the refusing path.
        EXPECT_TRUE(flags.PrescricaoImpressa);
        session.write(); // the turnstile reached before the file is told whole
        // Still pending, with nothing recorded, until the event loop delivers the write result.
        EXPECT_TRUE(session.pending()) << c.file.toStdString();
        EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);

        // Once settled, the refusing path leaves "ABC" with no history line, and the good path
        // turns A into a with one line.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !session.pending(); }, 10000)) << c.file.toStdString();
        EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), c.lines) << c.file.toStdString();
        EXPECT_EQ(storedSequence(), c.stored) << c.file.toStdString();
    }
    // Exactly one log line names the text-print step, and it carries the refusing path.
    const QStringList refused = folder.errorLog().filter(QStringLiteral(":: ImprimirTextoTreino"));
    ASSERT_EQ(refused.size(), 1) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused.first().contains(QStringLiteral("Erro de impressora (") + refusing))
        << refused.first().toStdString();
    ASSERT_EQ(shown.shown().size(), 1);
    EXPECT_TRUE(shown.shown().first().contains(refusing));
    // The failure shown for the refusing path is withdrawn once the second case's sheet reaches
    // its file.
    EXPECT_EQ(shown.withdrawn(), shown.shown());
    // The good path's PDF holds workout A, the first pending letter.
    EXPECT_TRUE(pdf.text().contains(QLatin1String("TREINO A"))) << pdf.text().toStdString();
}

} // namespace
} // namespace prescription_tests
