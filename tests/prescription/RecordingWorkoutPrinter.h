/*
 * Stands in for the workout printer in tests. Each sheet, layout and text run it is handed is
 * appended to a public list for later checks, and the single printed flag decides the outcome of
 * both print paths.
 */
#pragma once

#include "prescription/ClassicSheet.h"
#include "prescription/WorkoutFlags.h"
#include "prescription/WorkoutPrinter.h"

#include <QList>
#include <QString>

namespace testing_support {

// A workout printer that keeps what it was handed and answers "printed" or "failed".
class RecordingWorkoutPrinter : public prescription::WorkoutPrinter
{
public:
    struct TextRun
    {
        QString codigoAluno;
        bool cfg;
    };

    // landed is called, with true, only when printed is set. On failure it is never called and
    // false is returned.
    bool Imprimir(const prescription::Recibo &sheet, const prescription::ClassicLayout &layout, Landed landed) override
    {
        sheets.append(sheet);
        layouts.append(layout);
        if (printed)
            landed(true);
        return printed;
    }
    void ImprimirTreinoTexto(const QString &codigoAluno, bool cfg, prescription::WorkoutFlags &flags,
                             prescription::SessionRecord &) override
    {
        textRuns.append({codigoAluno, cfg});
        // The text path reports its outcome only through flags.PrescricaoImpressa.
        flags.PrescricaoImpressa = printed;
    }

    bool printed = true;
    QList<prescription::Recibo> sheets;
    QList<prescription::ClassicLayout> layouts;
    QList<TextRun> textRuns;
};

} // namespace testing_support
