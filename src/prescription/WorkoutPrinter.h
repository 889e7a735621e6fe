#pragma once

#include <QString>
#include <functional>

namespace prescription {

struct ClassicLayout;
struct Recibo;
class SessionRecord;
struct WorkoutFlags;

// The printed workout sheets, as the workout print entry hands them over.
class WorkoutPrinter
{
public:
    virtual ~WorkoutPrinter() = default;

    // Told on the caller's thread whether a sheet that went to its printer reached it.
    using Landed = std::function<void(bool reached)>;

    // clsRecibo.Imprimir: prints the classic sheet in the layout. False when the sheet could not
    // go to the printer; the operator has seen the error box by then. Otherwise landed is told,
    // at once or (a PDF file, written off the caller's thread) through the caller's event loop.
    virtual bool Imprimir(const Recibo &sheet, const ClassicLayout &layout, Landed landed) = 0;

    // ImprimirTreinoTexto: the text-sheet run of the layouts "NOVO" (cfg false) and "CFG" (cfg
    // true) for the member (code as decimal text). A printed sheet raises PrescricaoImpressa and
    // is noted in session. It may throw: the workout check logs it.
    virtual void ImprimirTreinoTexto(const QString &codigoAluno, bool cfg, WorkoutFlags &flags,
                                     SessionRecord &session) = 0;
};

} // namespace prescription
