#include "decision/StageOrder.h"

#include "decision/RepeatedAccess.h"
#include "decision/VisitorTimeLine.h"

namespace decision {

// One line per stage. To plug a stage in, put its function in place of the nullptr.

const std::vector<Stage> &memberStages()
{
    static const std::vector<Stage> stages = {
        {410, nullptr},  // bars of the member, leave and DCC exceptions
        {420, nullptr},  // pendencies and unpaid bills, while barrarpessoascompend is false
        {430, nullptr},  // Gympass check-in
        {440, nullptr},  // TotalPass check-in
        {450, nullptr},  // welcome line "SEJA BEM-VINDO(A)"
        {460, nullptr},  // daily release file
        {470, nullptr},  // custom schedule set to never lock
        {480, nullptr},  // medical exam expired with blocking
        {490, nullptr},  // photo required
        {500, nullptr},  // check-in and scheduling tolerances
        {510, nullptr},  // AGC appointment inside the tolerance window
        {520, nullptr},  // class make-up of today
        {530, nullptr},  // remote check-in
        {540, nullptr},  // only-scheduled mode
        {550, nullptr},  // free pass
        {560, nullptr},  // passports
        {570, nullptr},  // class-log validation (a pass goes to the release by class)
        {580, nullptr},  // enrolment status of the class (a valid class in its schedule: release by class)
        {590, nullptr},  // enrolment status of the plan with its period limit, then of the facility
        {600, nullptr},  // weekly and daily access limits
        {610, nullptr},  // facility status cases
        {620, nullptr},  // plan and class matrix
    };
    return stages;
}

const Stage &releaseByClassStage()
{
    static const Stage stage{630, nullptr};  // release by class
    return stage;
}

const std::vector<Stage> &notFoundStages()
{
    static const std::vector<Stage> stages = {
        {740, nullptr},                          // Gympass check-in
        {750, nullptr},                          // TotalPass check-in
        {760, MostraLinhaVisitante},             // LblTempo of the visitor
        {770, nullptr},                          // remote check-in
        {780, nullptr},                          // free pass
        {790, nullptr},                          // daily release file, counting a visit
        {800, nullptr},                          // custom schedule set to never lock
        {810, BloqueioAcessoSeguidoVisitante},   // repeated-access block
        {820, nullptr},                          // bars (the DCC exception only)
        {830, nullptr},                          // service validity
        {840, nullptr},                          // passports
        {850, nullptr},                          // enrolments: visitor quota or manual release after expiry
    };
    return stages;
}

} // namespace decision
