#pragma once

#include "prescription/CfgLayoutTreino.h"
#include "prescription/SheetPrinter.h"

#include <QString>

namespace prescription {

// ImprimirTextoTreino (NovoBoldItem) and ImprimirTextoTreinoCfg (CfgBoldItem): the text sheet
// in the font of CfgLayoutTreino, then "Linhas extras ao final" rule lines. A sheet that cannot
// be printed writes an error-log line and answers false; otherwise landed is told as
// SheetPrinter::print tells it, after the error-log line of a sheet that did not reach its printer.
// Throws DatabaseError reading the setting.
bool ImprimirTextoTreino(const SheetPrinter &printer, const QString &sheet, CfgLayoutTreino::BoldItem boldItem,
                         SheetPrinter::Landed landed = {});

} // namespace prescription
