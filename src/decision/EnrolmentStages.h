#pragma once

#include "decision/DecisionRun.h"
#include "decision/Stage.h"

#include <QDate>
#include <QVariant>

namespace decision {

// SituacaoMatricula of one due date: "1" none, "2" due today or later, "3" expired beyond the
// grace, "4" expired within it. The grace is over when the due date plus graceDays is before
// today or the accesses after expiry reached graceAccesses; a Null count or Null
// graceAccesses leaves the second test undecided, never over. A Null graceDays throws once
// the due date has passed.
QString SituacaoMatricula(const QDate &due, const QVariant &graceDays, const QVariant &accessesAfterExpiry,
                          const QVariant &graceAccesses);

// The later of the plan and class due dates as "dd/MM/yyyy"; "" when neither is a date.
QString DataVencimentoLiberacao(const QDate &planDue, const QDate &classDue);

// Member stage: the label date and the class status; a valid class inside the class
// timetable goes to the release by class.
StageResult CalculaSituacaoTurma(DecisionRun &run);
// Member stage: the plan status (a valid plan meets its period limit) and the facility status.
StageResult CalculaSituacaoPlanoEAmbiente(DecisionRun &run);

// The usual member release under the enrolment: "Acesso de aluno" with the due-date label.
Release acessoDeAluno(DecisionRun &run, ExpiryCount count = ExpiryCount::None);

} // namespace decision
