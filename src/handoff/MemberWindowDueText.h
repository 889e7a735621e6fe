#pragma once

#include <QDate>
#include <QString>

namespace handoff {

// DiasVencimento: calendar days from the due date to today; 0 on the due date, positive once
// it has passed, negative while days are left.
int DiasVencimento(const QDate &vencimento, const QDate &hoje);

enum class DueKind {
    Plan,             // a member's plan
    Classes,          // a member's classes
    TrainerEnrolment, // a personal trainer's enrolment
};

// The warning for a due date `dias` days away (DiasVencimento). Members are warned up to ten
// days after the date and from diasAntes days before it; a trainer at any distance.
// "" when there is nothing to say.
QString textoVencimento(DueKind kind, int dias, int diasAntes);

} // namespace handoff
