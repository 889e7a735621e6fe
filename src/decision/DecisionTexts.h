#pragma once

#include "core/TextHelpers.h"

#include <QString>

namespace decision {

using core::CrLf;

// The big message of a release that reached no turnstile.
inline const QString CatracaNaoLiberada = QStringLiteral("Catraca não liberada");

// Name and label, each left-aligned in 16 characters: what LiberaAcesso gets.
QString TextoLiberacao(const QString &nome, const QString &label);
// Reason and second part, each left-aligned in 12 characters: the usual PASSO denial text.
QString TextoNegacao(const QString &reason, const QString &second);
// A person's code formatted "00000".
QString codigo5(qint64 codigo);
// A typed numeric identification is a secret: all but its last two digits become "*".
// Any other identification is shown as it is.
QString maskedIdentification(const QString &identification);
// The text as a whole number, as the codes after a kind letter are read; throws DecisionFailure.
qint64 wholeNumber(const QString &text);

} // namespace decision
