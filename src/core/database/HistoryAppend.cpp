/*
 * Builds the INSERT statements for the history table, with the six values bound as positional
 * parameters in one fixed order. append() and appendUnlessPresent() run the statements that
 * insert() and insertUnlessPresent() build. check() probes that the table and its six columns
 * exist.
 */
#include "core/database/HistoryAppend.h"

#include "core/database/Database.h"

namespace core {

namespace {

const QString Insert =
    QStringLiteral("INSERT INTO \"HISTÓRICO\" (\"usuário\", Aluno, Personal, Data, Hora, \"ação\") ");

QVariantList values(const HistoryRow &row)
{
    // The order matches the column list in Insert; the time goes as text, for example "14:05:09".
    return {row.usuario,
            row.aluno,
            row.personal,
            sqlDate(row.moment.date()),
            row.moment.time().toString(QStringLiteral("HH:mm:ss")),
            row.acao};
}

} // namespace

void HistoryAppend::append(const HistoryRow &row)
{
    const Statement statement = insert(row);
    execute(statement.sql, statement.values);
}

void HistoryAppend::appendUnlessPresent(const HistoryRow &row)
{
    const Statement statement = insertUnlessPresent(row);
    execute(statement.sql, statement.values);
}

Statement HistoryAppend::insert(const HistoryRow &row)
{
    return {Insert + QStringLiteral("VALUES (?, ?, ?, ?, ?, ?)"), values(row)};
}

Statement HistoryAppend::insertUnlessPresent(const HistoryRow &row)
{
    // The values are bound twice, once for the SELECT list and once for the NOT EXISTS test; IS
    // instead of = lets a Null column match a Null value.
    const QVariantList rowValues = values(row);
    return {Insert
                + QStringLiteral("SELECT ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM \"HISTÓRICO\" "
                                 "WHERE \"usuário\" IS ? AND Aluno IS ? AND Personal IS ? AND Data IS ? "
                                 "AND Hora IS ? AND \"ação\" IS ?)"),
            rowValues + rowValues};
}

void HistoryAppend::check()
{
    // LIMIT 0 returns no rows, so only the table and its column names are checked.
    runQuery(QStringLiteral("SELECT \"usuário\", Aluno, Personal, Data, Hora, \"ação\" FROM \"HISTÓRICO\" LIMIT 0"));
}

} // namespace core
