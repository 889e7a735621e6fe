#pragma once

#include "core/database/Database.h"

#include <QDateTime>
#include <QString>

namespace core {

// One row of "HISTÓRICO" as the station writes it. The writer of the row's texts (upper-casing
// and cutting the action, skipping repeats) is the caller's business; this only stores them.
struct HistoryRow
{
    QString usuario;  // usuário
    QString aluno;    // Aluno
    QString personal; // Personal
    QDateTime moment; // Data ("yyyy-MM-dd") and Hora ("hh:mm:ss")
    QString acao;     // ação
};

// The history append set of the shared database (RsHistorico): rows always go to the database
// open at that moment, the main or the second one.
class HistoryAppend
{
public:
    // Stores one row. Throws DatabaseError when the row could not be stored.
    static void append(const HistoryRow &row);
    // Stores the row unless the table already holds one with the same six values: for a row
    // whose earlier write may or may not have been committed.
    static void appendUnlessPresent(const HistoryRow &row);
    // The statements of the two, for a transaction that writes more with the row.
    static Statement insert(const HistoryRow &row);
    static Statement insertUnlessPresent(const HistoryRow &row);
    // Throws DatabaseError when the open database has no usable "HISTÓRICO".
    static void check();
};

} // namespace core
