#pragma once

#include "decision/Stage.h"

#include <QString>
#include <QVariant>

namespace decision {

// Passports of the member (RsAcesso) or of the person found only among the members
// (RsAluno). On the member path they are not looked at while a Control iD terminal works
// with the online Griaule fingerprints.
StageResult VerificaPassaportes(DecisionRun &run);

// Releases the member on the first usable passport and shows the passport screen. The
// credit, the day of its use and the use's row are written in one transaction with the
// decision's kept writes before the turnstile opens; when anything fails before then, or the
// credit is gone by then, nothing is written, nothing is released and the answer is False.
// Once released the answer is True whatever happens to the window.
bool Verifica_Acesso_Passaporte(DecisionRun &run, qint64 codaluno, const QString &nomeAluno, const QVariant &nomeFoto);
// Whether now lies strictly inside one of the up to three HHMM pairs of a day's grid.
// A piece that is no number is logged and answers False.
bool Verifica_horario_passaporte(const QString &gradeHorariaPadrao);

} // namespace decision
