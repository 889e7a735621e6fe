/*
 * Tests SheetPrinter by printing into a PDF and reading its text and font names back. The cases
 * cover line order and trimming, the bold face and a page break. They also cover the failure
 * results: no printer (-1), an unknown queue, and a printer name ending in .pdf that is written as
 * a file. FileSizeLimit caps the process's file size so that a sheet cannot be written whole,
 * which shows that a failed print leaves the earlier file as it was.
 */
#include "PdfSheet.h"
#include "core/log/ErrorLog.h"
#include "support/StationFolder.h"

#include <QFile>
#include <QPrinter>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using prescription::SheetFont;
using prescription::SheetPrinter;

namespace {

// Trims each line and drops blank ones, so comparisons ignore surrounding spaces and empty lines
// in the extracted text.
QStringList trimmedLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString kept = line.trimmed();
        if (!kept.isEmpty())
            lines.append(kept);
    }
    return lines;
}

TEST(SheetPrinterTest, PrintsTheLinesInOrderInAMonospacedFace)
{
    prescription_tests::PdfSheet pdf;
    const QStringList lines{QStringLiteral("----------------------------------------"),
                            QStringLiteral("AGACHAMENTO         |LEG PRESS"), QStringLiteral("C: 40KG   "),
                            QStringLiteral("REAVALIACAO NAO DEFINIDA")};
    // print returns an empty optional on success and the Failure otherwise, so EXPECT_FALSE means
    // it printed.
    EXPECT_FALSE(SheetPrinter(pdf.target()).print(lines, SheetFont{}));
    // "C: 40KG   " comes back as "C: 40KG" only because trimmedLines trims it.
    EXPECT_EQ(trimmedLines(pdf.text()), QStringList({lines[0], lines[1], QStringLiteral("C: 40KG"), lines[3]}));
    const QString fonts = pdf.fonts();
    EXPECT_TRUE(fonts.contains(QLatin1String("Mono"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QLatin1String("Bold"))) << fonts.toStdString();
}

TEST(SheetPrinterTest, BoldFontPrintsInABoldFace)
{
    prescription_tests::PdfSheet pdf;
    EXPECT_FALSE(SheetPrinter(pdf.target()).print({QStringLiteral("TREINO A")}, SheetFont{{}, 10, true}));
    EXPECT_TRUE(pdf.fonts().contains(QLatin1String("Bold"))) << pdf.fonts().toStdString();
}

TEST(SheetPrinterTest, ALongSheetGoesOnToTheNextPage)
{
    prescription_tests::PdfSheet pdf;
    QStringList lines;
    // 200 lines are more than one page takes, which forces at least one page break.
    for (int i = 1; i <= 200; ++i)
        lines.append(QStringLiteral("LINHA %1").arg(i));
    EXPECT_FALSE(SheetPrinter(pdf.target()).print(lines, SheetFont{}));
    const QString text = pdf.text();
    // Pages are separated by form feeds in the extracted text.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    // The newline keeps "LINHA 1" from matching "LINHA 10" through "LINHA 199".
    EXPECT_TRUE(pages.first().contains(QLatin1String("LINHA 1\n")));
    EXPECT_TRUE(pages.last().contains(QLatin1String("LINHA 200")));
    // Nothing is lost, doubled or reordered across the break.
    EXPECT_EQ(trimmedLines(text), lines);
}

TEST(SheetPrinterTest, NoPrinterIsErrorMinusOne)
{
    // The factory yields a null printer, which is the no-printer case.
    const auto failure = SheetPrinter([] { return std::unique_ptr<QPrinter>(); }).print({QStringLiteral("X")}, {});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, -1);
    EXPECT_EQ(failure->text, QStringLiteral("Impressora não definida!"));
}

TEST(SheetPrinterTest, AQueueThatDoesNotExistIsNoPrinter)
{
    testing_support::StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Nome da impressora=Fila inexistente")});
    EXPECT_EQ(SheetPrinter::configuredPrinter(), nullptr);
}

TEST(SheetPrinterTest, APrinterNameEndingInPdfIsAFileInEitherSeparator)
{
    testing_support::StationFolder folder;
    // Both separators and both letter cases of the extension are printed to files. The files then
    // appear in the station folder, which is where {app.path} resolves.
    for (const QString &name : {QStringLiteral("{app.path}/treino.pdf"), QStringLiteral("{app.path}\\Treino.PDF")}) {
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Nome da impressora=") + name});
        EXPECT_FALSE(SheetPrinter().print({QStringLiteral("TREINO A")}, SheetFont{})) << name.toStdString();
    }
    EXPECT_TRUE(folder.readFile(QStringLiteral("treino.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(folder.readFile(QStringLiteral("Treino.PDF")).startsWith("%PDF"));

    // A folder that cannot be written is a printer fault.
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Nome da impressora={app.path}/falta/treino.pdf")});
    const auto failure = prescription_tests::landedPrint(SheetPrinter(), {QStringLiteral("TREINO A")});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, SheetPrinter::PrinterFaultNumber);
}

// While it lives, a file may grow to at most limit bytes: a longer write fails with EFBIG (the
// signal ignored), as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        core::flushErrorLog(); // nothing of the log is written while the limit holds
        // SIGXFSZ terminates the process by default. Ignored, an oversized write instead fails
        // with EFBIG.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Only the soft limit is lowered. Keeping the hard limit lets the destructor raise it
        // back.
        const rlimit lowered{limit, m_old.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    // The limit is restored before the handler, so no write past the cap can raise the signal once
    // the default action is back.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    sighandler_t m_handler = nullptr;
};

// A sheet the file cannot take whole (a full disk, a size limit) is a printer fault, and the
// sheet printed before stays whole: nothing counts as printed that was not.
TEST(SheetPrinterTest, AFileThatCannotTakeTheWholeSheetIsAPrinterFaultAndKeepsTheLastOne)
{
    prescription_tests::PdfSheet pdf;
    ASSERT_FALSE(SheetPrinter(pdf.target()).print({QStringLiteral("TREINO A")}, SheetFont{}));
    const QByteArray first = [&] {
        QFile file(pdf.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The first sheet must exceed the 1024-byte cap, so that a similar sheet cannot fit under it
    // and the failure path is really taken.
    ASSERT_GT(first.size(), 1024);

    std::optional<SheetPrinter::Failure> failure;
    {
        // Scoped, so the cap is lifted before the file is read and gtest writes its output.
        const FileSizeLimit limit(1024);
        failure = prescription_tests::landedPrint(SheetPrinter(pdf.target()), {QStringLiteral("TREINO B")});
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, SheetPrinter::PrinterFaultNumber);
    EXPECT_TRUE(failure->text.startsWith(QStringLiteral("Erro de impressora ("))) << failure->text.toStdString();
    QFile file(pdf.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Byte-for-byte the same: the failed print neither truncated nor overwrote the earlier sheet.
    EXPECT_EQ(file.readAll(), first);
    EXPECT_EQ(trimmedLines(pdf.text()), QStringList{QStringLiteral("TREINO A")});
}

} // namespace
