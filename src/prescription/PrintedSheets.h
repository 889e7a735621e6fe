#pragma once

#include "prescription/SheetPrinter.h"
#include "prescription/WorkoutPrinter.h"

namespace prescription {

// The workout sheets on the workout printer: the classic layouts and the text-sheet run.
class PrintedSheets : public WorkoutPrinter
{
public:
    explicit PrintedSheets(SheetPrinter printer = SheetPrinter()) : m_printer(std::move(printer)) {}

    bool Imprimir(const Recibo &sheet, const ClassicLayout &layout, Landed landed) override;
    void ImprimirTreinoTexto(const QString &codigoAluno, bool cfg, WorkoutFlags &flags,
                             SessionRecord &session) override;

private:
    SheetPrinter m_printer;
};

} // namespace prescription
