/*
 * Reads a member's prescription sequence and provides the text cleaning used for printing.
 * sequenceOf takes the Sequencia of the member's first PrescricaoEspecifica row, or nothing when
 * there is no row. PossuiTreinoPendente and SessoesRestantes then read as false and 0.
 * LimpaTextoTreino upper-cases the text and maps each character through plainLetter.
 */
#include "prescription/Prescription.h"

#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "core/TextHelpers.h"
#include "prescription/SequenciaTreinos.h"

#include <QSqlRecord>
#include <optional>

namespace prescription {

namespace {

std::optional<SequenciaTreinos> sequenceOf(qint64 codigoAluno)
{
    QSqlQuery row = core::runQuery(
        QStringLiteral("SELECT Sequencia FROM PrescricaoEspecifica WHERE CodigoAluno = ? LIMIT 1"), {codigoAluno});
    if (!row.next())
        return std::nullopt;
    return SequenciaTreinos(row.value(0).toString());
}

QString plainLetter(QChar c)
{
    // The two strings match by position, so "Ã" at index 2 maps to "A". "[açaí]#" becomes
    // "[AÇAÍ]#" and then "ACAI'".
    static const QString Accented = QStringLiteral("ÁÀÃÂÄÉÈÊËÍÌÎÏÓÒÕÔÖÚÙÛÜÇ");
    static const QString Plain = QStringLiteral("AAAAAEEEEIIIIOOOOOUUUUC");
    if (const qsizetype at = Accented.indexOf(c); at >= 0)
        return Plain.at(at);
    if (c == QLatin1Char('[') || c == QLatin1Char(']'))
        return {};
    if (c == QLatin1Char('#'))
        return QStringLiteral("'");
    return c;
}

} // namespace

QList<core::DbRow> rowsOf(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = core::runQuery(sql, values);
    QList<core::DbRow> rows;
    // One DbRow per result row, in query order; no rows gives an empty list.
    while (query.next())
        rows.append(core::DbRow(query.record()));
    return rows;
}

bool PossuiTreinoPendente(qint64 codigoAluno)
{
    const auto sequence = sequenceOf(codigoAluno);
    return sequence && sequence->pending();
}

int SessoesRestantes(qint64 codigoAluno)
{
    const auto sequence = sequenceOf(codigoAluno);
    return sequence ? sequence->sessionsLeft() : 0;
}

QString LimpaTextoTreino(const QString &text)
{
    QString clean;
    for (const QChar c : core::upper(text))
        clean += plainLetter(c);
    return clean;
}

} // namespace prescription
