#pragma once

#include <QString>

namespace handoff {
class HistoryRecord;
}

namespace prescription {

class SheetPrinter;
struct WorkoutFlags;

// ImprimirTreinoTexto: today's workout of the member's sequence as the "NOVO" (cfg false) or
// "CFG" text sheet. Once the sheet printed it writes the history line to history, raises
// PrescricaoImpressa and, when a session counts as done, stores the sequence with today's
// letter done. Throws DatabaseError, std::out_of_range for a letter naming no workout and
// std::invalid_argument for a layout too narrow for the sheet.
void ImprimirTreinoTexto(const SheetPrinter &printer, const QString &codigoAluno, bool cfg, WorkoutFlags &flags,
                         handoff::HistoryRecord &history);

} // namespace prescription
