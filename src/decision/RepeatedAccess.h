#pragma once

#include "decision/Stage.h"

#include <QString>

namespace decision {

class DecisionRun;

// Blocks a second access within BloqAcessoRepetidoAntesDe minutes, keeps the last-access
// stamp in LogAcesso, sets PrimeiroAcesso and credits a member the points of the first
// access of each weekday. False: blocked, the refusal has been shown, sent and logged.
// The stamp is claimed with the decision's outcome (core::ClaimTaken when another station
// admitted the person since it was read).
bool VerificaAcessoSeguido(DecisionRun &run, const QString &tipoPessoa, qint64 codigo);

// The block's refusal of the decision's person, for a claim of the stamp that another station won.
void refuseAdmittedElsewhere(DecisionRun &run);

// The block as a stage of the not-found path.
StageResult BloqueioAcessoSeguidoVisitante(DecisionRun &run);

} // namespace decision
