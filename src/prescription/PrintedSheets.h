#pragma once

#include "prescription/SheetPrinter.h"
#include "prescription/WorkoutPrinter.h"

namespace handoff {
class HistoryRecord;
}

namespace prescription {

// The workout sheets on the workout printer: the classic layouts and the text-sheet run.
class PrintedSheets : public WorkoutPrinter
{
public:
    // The text-sheet run writes its history line to history.
    explicit PrintedSheets(handoff::HistoryRecord &history, SheetPrinter printer = SheetPrinter())
        : m_history(history)
        , m_printer(std::move(printer))
    {
    }

    bool Imprimir(const Recibo &sheet, const ClassicLayout &layout) override;
    void ImprimirTreinoTexto(const QString &codigoAluno, bool cfg, WorkoutFlags &flags) override;

private:
    handoff::HistoryRecord &m_history;
    SheetPrinter m_printer;
};

} // namespace prescription
