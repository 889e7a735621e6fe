#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

namespace core {
class DbRow;
}

namespace prescription {

// The member's workout prescription as the station reads it. The look-ups take the member's
// first prescription row and throw DatabaseError.

// A workout is pending: the member's sequence holds a letter to do.
bool PossuiTreinoPendente(qint64 codigoAluno);
// The sessions left after today's; 0 without a prescription.
int SessoesRestantes(qint64 codigoAluno);

// Every row of a query with bound values. Throws DatabaseError.
QList<core::DbRow> rowsOf(const QString &sql, const QVariantList &values);

// The printable form of a stored text: upper case, accented vowels and "Ç" plain, "[" and "]"
// dropped, "#" as an apostrophe.
QString LimpaTextoTreino(const QString &text);

} // namespace prescription
