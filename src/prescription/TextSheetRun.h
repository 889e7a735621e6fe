#pragma once

#include <QString>

namespace prescription {

class SessionRecord;
class SheetPrinter;
struct WorkoutFlags;

// ImprimirTreinoTexto: today's workout of the member's sequence as the "NOVO" (cfg false) or
// "CFG" text sheet. Once the sheet went to its printer it raises PrescricaoImpressa and notes the
// session in session (its history line and, when a session counts as done, the sequence with
// today's letter done, written once the turnstile was reached and the sheet reached its printer).
// session outlives printer, whose PDF files tell it their landing. Throws DatabaseError, std::out_of_range for a letter
// naming no workout and std::invalid_argument for a layout too narrow for the sheet.
void ImprimirTreinoTexto(const SheetPrinter &printer, const QString &codigoAluno, bool cfg, WorkoutFlags &flags,
                         SessionRecord &session);

} // namespace prescription
