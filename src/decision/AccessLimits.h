#pragma once

#include "decision/Stage.h"

#include <QtGlobal>

namespace core {
struct StationState;
}

namespace decision {

class DecisionRun;
struct DecisionState;

// EsgotouAcessosLimitadosPlano: true when the member's distinct access days since the last
// enrolment event (today excluded) reached the plan's day limit. Records today in
// acessos_plano once and sets TextoPeriodoPlano. A limit of 0, a free pass valid today or no
// enrolment event lifts the limit. Traps its own failures: logs them and gives the result
// reached so far.
bool EsgotouAcessosLimitadosPlano(DecisionState &state, qint64 codigo, qint64 limite);

// The plan period limit of RsAcesso's member: Ended with the denial when the days are used up.
StageResult LimitePeriodoPlano(DecisionRun &run);

// Member stage: the weekly and the daily access limits (each may deny), skipped with a
// Control iD terminal on online Griaule biometrics.
StageResult VerificaLimitesSemanaDia(DecisionRun &run);

// At start-up: LimiteDiarioAtivo is set when some plan has a daily limit (AccMaxDia above 0).
// A failure leaves the flag as it was.
void VerificaLimiteDiarioPlano(core::StationState &station);

} // namespace decision
