#pragma once

#include "prescription/CfgLayoutTreino.h"

#include <QString>

namespace prescription {

class SheetPrinter;

// ImprimirTextoTreino (NovoBoldItem) and ImprimirTextoTreinoCfg (CfgBoldItem): the text sheet
// in the font of CfgLayoutTreino, then "Linhas extras ao final" rule lines. A sheet that cannot
// be printed writes an error-log line and answers false. Throws DatabaseError reading the setting.
bool ImprimirTextoTreino(const SheetPrinter &printer, const QString &sheet, CfgLayoutTreino::BoldItem boldItem);

} // namespace prescription
