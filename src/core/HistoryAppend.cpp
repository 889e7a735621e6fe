/*
 * Writes one row of the HISTÓRICO table through runQuery with bound parameters, and checks that
 * the table and its columns are there.
 */
#include "core/HistoryAppend.h"

#include "core/Database.h"

namespace core {

void HistoryAppend::append(const HistoryRow &row)
{
    // The date goes through sqlDate and the time as HH:mm:ss text.
    runQuery(QStringLiteral("INSERT INTO \"HISTÓRICO\" (\"usuário\", Aluno, Personal, Data, Hora, \"ação\") "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {row.usuario, row.aluno, row.personal, sqlDate(row.moment.date()),
              row.moment.time().toString(QStringLiteral("HH:mm:ss")), row.acao});
}

void HistoryAppend::check()
{
    // LIMIT 0 reads no rows, so the statement only tests that the table and its six columns exist.
    runQuery(QStringLiteral("SELECT \"usuário\", Aluno, Personal, Data, Hora, \"ação\" FROM \"HISTÓRICO\" LIMIT 0"));
}

} // namespace core
