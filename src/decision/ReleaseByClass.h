#pragma once

#include "decision/Stage.h"

namespace decision {

class DecisionRun;

// LiberaPorTurma: releases the member by class; within the classes' grace ("4") the access
// is counted after expiry.
StageResult LiberaPorTurma(DecisionRun &run);

// Counts one access granted within a grace: raises acesso.AcessosApósVencMat of RsAcesso and
// mirrors the new count into alunos.NroAcessoAutomaticosAposVenc, both with the decision's
// outcome. Throws beyond a 16-bit count.
void ContaAcessoAposVencimento(DecisionRun &run);

} // namespace decision
