/*
 * Sends a CRLF-separated text sheet to a SheetPrinter in the font that the layout setting gives
 * for the bold item, followed by SheetPrinter::LinhasExtras rule lines. Any failure is logged
 * under that item's procedure name. A failure raised while choosing the font or printing becomes a
 * failure numbered 0. A failure reported later reaches the error log before the caller's landed
 * callback runs.
 */
#include "prescription/TextSheetPrint.h"

#include "core/log/ErrorLog.h"
#include "prescription/SheetPrinter.h"

#include <stdexcept>

namespace prescription {

namespace {

const QString RuleLine = QString(20, QLatin1Char(' ')) + QStringLiteral("----") + QString(20, QLatin1Char(' '));

QString procedureOf(CfgLayoutTreino::BoldItem boldItem)
{
    return boldItem == CfgLayoutTreino::CfgBoldItem ? QStringLiteral("ImprimirTextoTreinoCfg")
                                                    : QStringLiteral("ImprimirTextoTreino");
}

} // namespace

bool ImprimirTextoTreino(const SheetPrinter &printer, const QString &sheet, CfgLayoutTreino::BoldItem boldItem,
                         SheetPrinter::Landed landed)
{
    const CfgLayoutTreino layout = CfgLayoutTreino::read();
    QStringList lines = sheet.split(QStringLiteral("\r\n"));
    // A sheet ending in CRLF splits into a last empty string, which is dropped so no blank line
    // prints before the rule lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    std::optional<SheetPrinter::Failure> failure;
    try {
        const SheetFont font = layout.font(boldItem);
        for (int extra = SheetPrinter::LinhasExtras(); extra > 0; --extra)
            lines.append(RuleLine);
        failure = printer.print(
            lines, font, [boldItem, landed = std::move(landed)](const std::optional<SheetPrinter::Failure> &late) {
                if (late)
                    core::logError(procedureOf(boldItem), late->text, late->number);
                if (landed)
                    landed(late);
            });
    } catch (const std::exception &error) {
        failure = SheetPrinter::Failure{0, QString::fromUtf8(error.what())};
    }
    if (failure)
        core::logError(procedureOf(boldItem), failure->text, failure->number);
    return !failure;
}

} // namespace prescription
