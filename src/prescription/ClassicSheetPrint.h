#pragma once

#include "prescription/SheetPrinter.h"

#include <QStringList>

namespace prescription {

struct ClassicLayout;
struct Recibo;

// The classic sheet's lines in the layout, end block included, without the extra lines.
QStringList ClassicSheetLines(const Recibo &sheet, const ClassicLayout &layout);

// clsRecibo.Imprimir: the sheet in "courier new" 8 points, then "Linhas extras ao final" lines
// of "."; an error shows the error box and answers false. Otherwise landed is told as
// SheetPrinter::print tells it, after the error-log line of a sheet that did not reach its printer
// (shown on the status line then, not in a box).
bool ImprimirRecibo(const SheetPrinter &printer, const Recibo &sheet, const ClassicLayout &layout,
                    SheetPrinter::Landed landed = {});

} // namespace prescription
