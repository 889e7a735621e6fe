/*
 * Implements the workout printer on one SheetPrinter: classic layouts go to ImprimirRecibo and the
 * text run to ImprimirTreinoTexto, both given the same printer.
 */
#include "prescription/PrintedSheets.h"

#include "prescription/ClassicSheetPrint.h"
#include "prescription/TextSheetRun.h"

namespace prescription {

bool PrintedSheets::Imprimir(const Recibo &sheet, const ClassicLayout &layout, Landed landed)
{
    return ImprimirRecibo(m_printer, sheet, layout, [landed = std::move(landed)](const auto &failure) {
        // landed hears true when no failure came back, and is skipped when it is empty.
        if (landed)
            landed(!failure);
    });
}

void PrintedSheets::ImprimirTreinoTexto(const QString &codigoAluno, bool cfg, WorkoutFlags &flags,
                                        SessionRecord &session)
{
    prescription::ImprimirTreinoTexto(m_printer, codigoAluno, cfg, flags, session);
}

} // namespace prescription
