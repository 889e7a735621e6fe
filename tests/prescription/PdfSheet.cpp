/*
 * Backs PdfSheet and landedPrint. A target factory makes printers that write a PDF into the
 * sheet's temporary folder. Two readers run poppler's pdftotext and pdffonts on that file and
 * return what they print. landedPrint turns a sheet printer's asynchronous report into a plain
 * return value by waiting on the event loop.
 */
#include "PdfSheet.h"

#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace prescription_tests {

namespace {

// Waits with QProcess's default timeout and returns standard output only. The exit code and
// standard error are ignored.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// A failure returned at once by print is passed straight back. Otherwise the event loop runs for
// up to 10 seconds until the callback fires, and what it reported is returned. If it never fires,
// the result is empty and a failed expectation is recorded.
std::optional<prescription::SheetPrinter::Failure>
landedPrint(const prescription::SheetPrinter &printer, const QStringList &lines, const prescription::SheetFont &font)
{
    bool landed = false;
    std::optional<prescription::SheetPrinter::Failure> late;
    const auto failure = printer.print(lines, font, [&](const auto &told) {
        landed = true;
        late = told;
    });
    if (failure)
        return failure;
    EXPECT_TRUE(QTest::qWaitFor([&] { return landed; }, 10000)) << "the sheet never landed";
    return late;
}

prescription::SheetPrinter::TargetFactory PdfSheet::target() const
{
    // Captures the path by value. Each call builds a new printer aimed at the same file, so each
    // print overwrites the previous one.
    return [file = path()] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        return printer;
    };
}

QString PdfSheet::text() const
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path(), QStringLiteral("-")});
}

QString PdfSheet::fonts() const
{
    return run(QStringLiteral("pdffonts"), {path()});
}

} // namespace prescription_tests
