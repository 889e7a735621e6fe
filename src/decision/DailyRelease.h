#pragma once

#include "decision/Stage.h"

#include <QString>

namespace decision {

// Today's daily release file: the folder of its setting followed at once by today
// as "ddmmyyyy" and ".ini"; empty while the key is empty.
QString ArquivoLiberacaoDiaria();

// A member listed "SIM" in today's file under their code is released at once.
StageResult VerificaLiberacaoDiaria(DecisionRun &run);
// The same for a member found only in alunos: released as a visitor, counting a visit.
StageResult VerificaLiberacaoDiariaVisitante(DecisionRun &run);

} // namespace decision
