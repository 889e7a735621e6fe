/*
 * Turns a sheet's lines into pages on a QPrinter or a PDF file. print() asks the target factory
 * for a printer; a real printer is painted directly and answers before print() returns, while a
 * PDF target is painted into memory and handed to SheetFiles, whose queue replaces the file on its
 * own thread and calls landed back later. SheetFiles, shared by the SheetPrinter copies, keeps one
 * refusal on show and withdraws it on the next success.
 */
#include "prescription/SheetPrinter.h"

#include "core/files/ReplacementQueue.h"
#include "core/files/StationFolder.h"

#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace prescription {

// The PDF files the sheets replace, on a thread of their own, and the refusal still shown.
class SheetFiles
{
public:
    void replace(const QString &path, const QByteArray &document, SheetPrinter::Landed landed);

private:
    QString m_shown;
    core::ReplacementQueue m_queue; // gone first: no outcome is told after it
};

namespace {

QFont fontOf(const SheetFont &sheetFont)
{
    QFont font(sheetFont.family);
    // Courier New, in any case, is also hinted as a fixed-pitch typewriter face, so a substitute
    // keeps the sheet's columns aligned.
    if (sheetFont.family.compare(QLatin1String("courier new"), Qt::CaseInsensitive) == 0) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    font.setPointSize(sheetFont.pointSize);
    font.setBold(sheetFont.bold);
    return font;
}

const QString PrinterFault = QStringLiteral("Erro de impressora");

// Writes the lines on device's pages at the font's line spacing. False when a page could not be
// begun or ended.
bool paint(QPagedPaintDevice &device, int resolution, const QStringList &lines, const SheetFont &sheetFont)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setFont(fontOf(sheetFont));
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    const int pageHeight = device.pageLayout().paintRectPixels(resolution).height();
    int baseline = metrics.ascent();
    bool pageEmpty = true;
    for (const QString &line : lines) {
        // A new page starts only when the page already holds a line and the next line's descent
        // would pass the paint height, so a line taller than a page is still drawn. Example:
        // ascent 10, descent 3, spacing 14, height 40: lines sit at 10 and 24; the third at 38
        // would reach 41, so it moves to baseline 10 of a new page.
        if (!pageEmpty && baseline + metrics.descent() > pageHeight) {
            if (!device.newPage())
                return false;
            baseline = metrics.ascent();
        }
        painter.drawText(0, baseline, line);
        baseline += metrics.lineSpacing();
        pageEmpty = false;
    }
    return painter.end();
}

// A PDF file takes the sheet whole or keeps what it held: the document is made in memory and
// then replaces the file, so a full disk or a size limit is a failure, never a cut file.
std::optional<SheetPrinter::Failure> printToFile(const QPrinter &printer, const QStringList &lines,
                                                 const SheetFont &font, SheetFiles &files, SheetPrinter::Landed landed)
{
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&document);
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        if (!paint(writer, writer.resolution(), lines, font))
            return SheetPrinter::Failure{SheetPrinter::PrinterFaultNumber, PrinterFault};
    }
    // From here the file's outcome comes only through landed; the nullopt returned means the sheet
    // was accepted for writing.
    files.replace(printer.outputFileName(), document.data(), std::move(landed));
    return std::nullopt;
}

} // namespace

void SheetFiles::replace(const QString &path, const QByteArray &document, SheetPrinter::Landed landed)
{
    m_queue.replace(path, document, [this, landed = std::move(landed)](const QString &refusal) {
        std::optional<SheetPrinter::Failure> failure;
        // An empty refusal means the file took the sheet; it also takes down a refusal still shown
        // from an earlier sheet.
        if (refusal.isEmpty()) {
            if (!m_shown.isEmpty())
                core::withdrawWriteFailure(std::exchange(m_shown, QString()));
        } else {
            failure = SheetPrinter::Failure{SheetPrinter::PrinterFaultNumber,
                                            PrinterFault + QStringLiteral(" (") + refusal + QLatin1Char(')')};
            // Any older refusal is withdrawn first, so at most one is on show.
            if (!m_shown.isEmpty())
                core::withdrawWriteFailure(m_shown);
            m_shown = failure->text;
            core::showWriteFailure(m_shown);
        }
        if (landed)
            landed(failure);
    });
}

int SheetPrinter::LinhasExtras()
{
    bool numeric = false;
    // A decimal comma is accepted: "2,6" reads as 2.6 and rounds to 3.
    const double lines =
        core::key::ExtraLines.value().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&numeric);
    if (!numeric)
        return 0;
    const double rounded = std::nearbyint(lines);
    if (rounded > 32767)
        throw std::overflow_error(core::key::ExtraLines.name().toStdString() + " fora do intervalo");
    // Anything below 1, negatives and "0,4" included, gives 0.
    return rounded < 1 ? 0 : int(rounded);
}

std::unique_ptr<QPrinter> SheetPrinter::configuredPrinter()
{
    const QString queue = core::key::WorkoutPrinter.value().trimmed();
    // Only the suffix decides, in any case: "Treino.PDF" is a file resolved through
    // core::localPath, not a queue name.
    if (queue.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        auto file = std::make_unique<QPrinter>(QPrinter::HighResolution);
        file->setOutputFormat(QPrinter::PdfFormat);
        file->setOutputFileName(core::localPath(queue));
        return file;
    }
    // An empty name means the system default printer; a name matching no printer gives a null info
    // and so no printer.
    const QPrinterInfo info = queue.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(queue);
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

SheetPrinter::SheetPrinter(TargetFactory target) : m_target(std::move(target)), m_files(std::make_shared<SheetFiles>())
{
}

std::optional<SheetPrinter::Failure> SheetPrinter::print(const QStringList &lines, const SheetFont &font,
                                                         Landed landed) const
{
    // An empty factory is treated like one returning null.
    const std::unique_ptr<QPrinter> printer = m_target ? m_target() : nullptr;
    if (!printer)
        return Failure{NoPrinterNumber, NoPrinterText};
    // A PDF-format printer without a file name falls through and is painted as a printer job.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        return printToFile(*printer, lines, font, *m_files, std::move(landed));
    // A printer counts as having taken the job only when the job ended without its error.
    if (!paint(*printer, printer->resolution(), lines, font) || printer->printerState() == QPrinter::Error) {
        printer->abort();
        return Failure{PrinterFaultNumber, PrinterFault};
    }
    if (landed)
        landed(std::nullopt);
    return std::nullopt;
}

} // namespace prescription
