#pragma once

#include "decision/Stage.h"

#include <QtGlobal>

namespace decision {

// Unconditional bars ("BI") of the member in pessoasbarradas, every row in database order:
// the first row that still bars after its exceptions denies. A leave bar is lifted by a valid
// leave in LogLicenca dated after today; a DCC bar only takes effect BloqueioDiasDCC days
// after its Data.
StageResult VerificaBloqueiosAluno(DecisionRun &run);
// The same on a member found only in alunos: no status text and no leave exception.
StageResult VerificaBloqueiosVisitante(DecisionRun &run);

// configurações_2.BloqueioDiasDCC as a 16-bit whole number; 0 when it cannot be read.
qint16 LeBloqueioDiasDCC();

} // namespace decision
