#include "PdfSheet.h"

#include <QPrinter>
#include <QProcess>

namespace prescription_tests {

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

prescription::SheetPrinter::TargetFactory PdfSheet::target() const
{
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
