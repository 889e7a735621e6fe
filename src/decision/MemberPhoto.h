#pragma once

#include "decision/Stage.h"

#include <QString>

namespace decision {

// While BarrarSemFoto is on, a member without a photo file in the photo folder is denied
// (no history row, no log line).
StageResult VerificaFotoAluno(DecisionRun &run);

// The photo file a stored name stands for, always inside folder: a name holding "..", "/" or
// "\" names no photo and gives "", as do an empty name and an empty folder.
QString photoInFolder(const QString &folder, const QString &name);

} // namespace decision
