#pragma once

#include <QStringList>

namespace prescription {

struct ClassicLayout;
struct Recibo;
class SheetPrinter;

// The classic sheet's lines in the layout, end block included, without the extra lines.
QStringList ClassicSheetLines(const Recibo &sheet, const ClassicLayout &layout);

// clsRecibo.Imprimir: the sheet in "courier new" 8 points, then "Linhas extras ao final" lines
// of "."; an error shows the error box and answers false.
bool ImprimirRecibo(const SheetPrinter &printer, const Recibo &sheet, const ClassicLayout &layout);

} // namespace prescription
