/*
 * A stage that writes the visitor's code, first name and time line to the Tempo label, then always
 * lets the person through to the next stage.
 */
#include "decision/VisitorTimeLine.h"

#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

namespace decision {

StageResult MostraLinhaVisitante(DecisionRun &run)
{
    run.services().screen.setLabel(core::Screen::Label::Tempo,
                                   QLatin1Char('A') + codigo5(run.personCode()) + QStringLiteral(" - ")
                                       + core::PrimeiroNome(run.personName()) + CrLf + run.timeLine());
    return StageResult::Next;
}

} // namespace decision
