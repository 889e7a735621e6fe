#pragma once

#include "decision/Stage.h"

#include <QString>

namespace decision {

class DecisionRun;

// ChaveAcessoManual: the key of the identification in "AcessoApósVcto". A numeric
// identification (PIN or card) is taken whole, a kind-letter one without its letter; either
// is read as a whole number and written back without leading zeros. "" when nothing is left.
QString ChaveAcessoManual(const QString &identification);

// LiberacaoManualAposVencimento: an "AcessoApósVcto" row of the person releases once (the
// member window shows and deletes it, RsAcessoManual); without one the person is denied for
// an expired enrolment. On the member path and on the not-found path alike.
StageResult LiberacaoManualAposVencimento(DecisionRun &run);

// VerificaCotaVisitante: a person without enrolments passes as a visitor while the visits
// and the registration date allow, counting the visit.
StageResult VerificaCotaVisitante(DecisionRun &run);

// Last stage of the not-found path: the visitor quota without any "matrículas" row, the
// manual release after expiry with one.
StageResult DecideMatriculasVisitante(DecisionRun &run);

} // namespace decision
