#include "decision/StageOrder.h"

#include "decision/AccessLimits.h"
#include "decision/Appointments.h"
#include "decision/ClassLog.h"
#include "decision/CustomSchedule.h"
#include "decision/DailyRelease.h"
#include "decision/EnrolmentStages.h"
#include "decision/FacilityCases.h"
#include "decision/FreePass.h"
#include "decision/ReleaseAfterExpiry.h"
#include "decision/MedicalExam.h"
#include "decision/MemberBars.h"
#include "decision/MemberPhoto.h"
#include "decision/PartnerCheckins.h"
#include "decision/Passports.h"
#include "decision/PendenciesAndBills.h"
#include "decision/PlanClassMatrix.h"
#include "decision/ReleaseByClass.h"
#include "decision/RepeatedAccess.h"
#include "decision/ScheduledCheckin.h"
#include "decision/VisitorTimeLine.h"
#include "decision/WelcomeLine.h"

namespace decision {

// One line per stage, in the order they run.

const std::vector<Stage> &memberStages()
{
    static const std::vector<Stage> stages = {
        {410, VerificaBloqueiosAluno},       // bars of the member, leave and DCC exceptions
        {420, VerificaPendenciasBoletos},    // pendencies and unpaid bills, while barrarpessoascompend is false
        {430, VerificaParceiroGympass},      // Gympass check-in
        {440, VerificaParceiroTotalPass},    // TotalPass check-in
        {450, MensagemBoasVindas},           // welcome line "SEJA BEM-VINDO(A)"
        {460, VerificaLiberacaoDiaria},      // daily release file
        {470, VerificaHorarioPersonalizado}, // custom schedule set to never lock
        {480, VerificaExameMedico},          // medical exam expired with blocking
        {490, VerificaFotoAluno},            // photo required
        {500, LeToleranciasAgendamento},     // check-in and scheduling tolerances
        {510, VerificaAgendamentoAGC},       // AGC appointment inside the tolerance window
        {520, VerificaReposicaoTurma},       // class make-up of today
        {530, VerificaCheckinAgendado},      // remote check-in
        {540, VerificaSomenteAgendamento},   // only-scheduled mode
        {550, VerificaFreePass},             // free pass
        {560, VerificaPassaportes},          // passports
        {570, ValidaHorarioLogTurmas},       // class-log validation (a pass goes to the release by class)
        {580, CalculaSituacaoTurma}, // enrolment status of the class (a valid class in its schedule: release by class)
        {590,
         CalculaSituacaoPlanoEAmbiente}, // enrolment status of the plan with its period limit, then of the facility
        {600, VerificaLimitesSemanaDia}, // weekly and daily access limits
        {610, DecideSituacaoAmbiente},   // facility status cases
        {620, DecideSituacaoPlanoTurma}, // plan and class matrix
    };
    return stages;
}

const Stage &releaseByClassStage()
{
    static const Stage stage{630, LiberaPorTurma}; // release by class
    return stage;
}

const std::vector<Stage> &notFoundStages()
{
    static const std::vector<Stage> stages = {
        {740, VerificaParceiroGympass},               // Gympass check-in
        {750, VerificaParceiroTotalPass},             // TotalPass check-in
        {760, MostraLinhaVisitante},                  // LblTempo of the visitor
        {770, VerificaCheckinAgendado},               // remote check-in
        {780, VerificaFreePass},                      // free pass
        {790, VerificaLiberacaoDiariaVisitante},      // daily release file, counting a visit
        {800, VerificaHorarioPersonalizadoVisitante}, // custom schedule set to never lock
        {810, BloqueioAcessoSeguidoVisitante},        // repeated-access block
        {820, VerificaBloqueiosVisitante},            // bars (the DCC exception only)
        {830, VerificaValidadeServico},               // service validity
        {840, VerificaPassaportes},                   // passports
        {850, DecideMatriculasVisitante},             // enrolments: visitor quota or manual release after expiry
    };
    return stages;
}

} // namespace decision
