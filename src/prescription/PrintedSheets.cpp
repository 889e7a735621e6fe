#include "prescription/PrintedSheets.h"

#include "prescription/ClassicSheetPrint.h"
#include "prescription/TextSheetRun.h"

namespace prescription {

bool PrintedSheets::Imprimir(const Recibo &sheet, const ClassicLayout &layout)
{
    return ImprimirRecibo(m_printer, sheet, layout);
}

void PrintedSheets::ImprimirTreinoTexto(const QString &codigoAluno, bool cfg, WorkoutFlags &flags,
                                        SessionRecord &session)
{
    prescription::ImprimirTreinoTexto(m_printer, codigoAluno, cfg, flags, session);
}

} // namespace prescription
