/*
 * Finds who a turnstile number names by running a fixed table of queries in order against the
 * database, each with one bound value, and turning the first row found into a letter plus a
 * five-digit code. findPerson walks the card rows and then, unless the lookup is by card only, the
 * PIN rows. findByControle tries only the first three card rows, with the text exactly as it came.
 */
#include "turnstiles/PersonLookup.h"

#include "core/database/Database.h"

#include <array>

namespace turnstiles {

namespace {

struct Query
{
    QString sql; // one bound value
    QString letter;
    bool byPin;
};

// The four card rows must stay before the three PIN rows: findPerson stops at the first byPin row
// for a card lookup, so dependants are only ever found by card.
const std::array<Query, 7> Queries = {{
    {QStringLiteral("SELECT Codigo FROM alunos WHERE controle = ? LIMIT 1"), QStringLiteral("A"), false},
    {QStringLiteral("SELECT \"código\" FROM \"Usuário\" WHERE controle = ? LIMIT 1"), QStringLiteral("U"), false},
    {QStringLiteral("SELECT codigo FROM personal WHERE controle = ? LIMIT 1"), QStringLiteral("P"), false},
    {QStringLiteral("SELECT chave FROM dependentes WHERE controle = ? LIMIT 1"), QStringLiteral("D"), false},
    {QStringLiteral("SELECT Codigo FROM alunos WHERE senha = ? LIMIT 1"), QStringLiteral("A"), true},
    {QStringLiteral("SELECT \"código\" FROM \"Usuário\" WHERE senha = ? LIMIT 1"), QStringLiteral("U"), true},
    {QStringLiteral("SELECT codigo FROM personal WHERE senha = ? LIMIT 1"), QStringLiteral("P"), true},
}};

} // namespace

QString personCode(const QString &letter, const QVariant &number)
{
    // Pads with zeros to five digits but never cuts: letter "A" with 123 gives "A00123", and with
    // 1234567 gives "A1234567".
    return letter + QStringLiteral("%1").arg(number.toLongLong(), 5, 10, QLatin1Char('0'));
}

QString findPerson(qint64 number, LookUp lookUp)
{
    const QString controle = QString::number(number);
    // The PIN is matched as text of at least six digits: 42 becomes "000042", while 1234567 stays
    // whole.
    const QString senha = controle.rightJustified(6, QLatin1Char('0'));
    for (const Query &query : Queries) {
        if (query.byPin && lookUp == LookUp::ByCard)
            break;
        QSqlQuery row = core::runQuery(query.sql, {query.byPin ? senha : controle});
        if (row.next())
            return personCode(query.letter, row.value(0));
    }
    return {};
}

QString findByControle(const QString &controle)
{
    // The controle is not converted to a number here, so leading zeros in it are kept and must
    // match the stored text.
    for (const Query &query : {Queries[0], Queries[1], Queries[2]}) {
        QSqlQuery row = core::runQuery(query.sql, {controle});
        if (row.next())
            return personCode(query.letter, row.value(0));
    }
    return {};
}

} // namespace turnstiles
