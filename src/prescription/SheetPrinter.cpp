#include "prescription/SheetPrinter.h"

#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <stdexcept>

namespace prescription {

namespace {

QFont fontOf(const SheetFont &sheetFont)
{
    QFont font(sheetFont.family);
    if (sheetFont.family.compare(QLatin1String("courier new"), Qt::CaseInsensitive) == 0) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    font.setPointSize(sheetFont.pointSize);
    font.setBold(sheetFont.bold);
    return font;
}

} // namespace

int SheetPrinter::LinhasExtras()
{
    bool numeric = false;
    const double lines =
        core::key::ExtraLines.value().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&numeric);
    if (!numeric)
        return 0;
    const double rounded = std::nearbyint(lines);
    if (rounded > 32767)
        throw std::overflow_error(core::key::ExtraLines.name().toStdString() + " fora do intervalo");
    return rounded < 1 ? 0 : int(rounded);
}

std::unique_ptr<QPrinter> SheetPrinter::configuredPrinter()
{
    const QString queue = core::key::WorkoutPrinter.value().trimmed();
    if (queue.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        auto file = std::make_unique<QPrinter>(QPrinter::HighResolution);
        file->setOutputFormat(QPrinter::PdfFormat);
        file->setOutputFileName(core::localPath(queue));
        return file;
    }
    const QPrinterInfo info = queue.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(queue);
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

std::optional<SheetPrinter::Failure> SheetPrinter::print(const QStringList &lines, const SheetFont &font) const
{
    const std::unique_ptr<QPrinter> printer = m_target ? m_target() : nullptr;
    if (!printer)
        return Failure{NoPrinterNumber, NoPrinterText};
    const Failure fault{PrinterFaultNumber, QStringLiteral("Erro de impressora")};
    QPainter painter;
    if (!painter.begin(printer.get()))
        return fault;
    painter.setFont(fontOf(font));
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    const int pageHeight = printer->pageLayout().paintRectPixels(printer->resolution()).height();
    int baseline = metrics.ascent();
    bool pageEmpty = true;
    for (const QString &line : lines) {
        if (!pageEmpty && baseline + metrics.descent() > pageHeight) {
            if (!printer->newPage()) {
                printer->abort();
                return fault;
            }
            baseline = metrics.ascent();
        }
        painter.drawText(0, baseline, line);
        baseline += metrics.lineSpacing();
        pageEmpty = false;
    }
    if (!painter.end())
        return fault;
    return std::nullopt;
}

} // namespace prescription
