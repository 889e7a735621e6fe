#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// How the station's queries are written, for SQLite and MariaDB alike. Values are always bound ("?"), never
// written into the text by a caller (on a server core::Database writes them in: withLiterals).
// The forms the gym's rules are phrased in map like this:
//
//   first row only ("top 1")           SELECT ... LIMIT 1
//   a day (#mm/dd/yyyy#, datevalue)    Data = ?            bound with sql::date(day)
//   a stored date as a day (cdate)     date(Data)          dates are 'yyyy-mm-dd' text
//   flags (true / false)               sql::whereTrue("Pago") / sql::whereFalse("Pago")
//   upper case (ucase)                 upper_br(Nome)
//   equal ignoring case                Tipo = ? COLLATE BR_NOCASE
//   equal, Null equal to Null          Aluno IS ?
//   a row's own key                    rowid
//   LIKE with * and ? wildcards        upper_br(ação) LIKE ? ESCAPE '\'
//                                      bound with sql::likePattern("ACESSO*"); a pattern
//                                      that never changes is written in as
//                                      sql::literal(sql::likePattern("ACESSO*")), since a
//                                      bound pattern makes SQLite prepare the statement again
//                                      at every run
//
// BR_NOCASE and upper_br() fold the case of accented letters too ("usuário" = "USUÁRIO"),
// but keep the accents themselves ("USUARIO" differs from "USUÁRIO"), as the gym-management
// program compares text. Both exist on every SQLite connection that core::Database opens; the
// schema does not use them, so any SQLite client can still read the file. On MariaDB they are
// the collation TextCollation (Unicode's: case folded, accents kept, trailing blanks counted, as
// SQLite counts them) and UPPER(); "IS ?" is "<=> ?", rowid the table's integer key _rowid, and
// the session reads double-quoted names, '||' and '\' as SQLite does. forMariaDb() turns a
// statement into that form.
namespace core::sql {

inline const QString NoCase = QStringLiteral("BR_NOCASE");
inline const QString TextCollation = QStringLiteral("utf8mb4_uca1400_nopad_as_ci");

// The session settings of a MariaDB connection; statementSeconds bounds every statement.
QStringList mariaDbSession(int statementSeconds);
// A statement written for SQLite as MariaDB reads it.
QString forMariaDb(const QString &statement);
// A MariaDB statement with each "?" outside quotes and names replaced by its value, written as
// a literal the session above reads back as that value (a text quoted with its quotes doubled,
// the session reading a backslash as itself; a number as digits; bytes in hex; Null, and a
// number that is no finite value, as NULL). Nullopt when the count of "?" differs from the values'.
std::optional<QString> withLiterals(const QString &statement, const QVariantList &values);

// Registers BR_NOCASE and upper_br() on an open SQLite connection. False when the
// connection is not SQLite or the engine refuses.
bool registerBrazilianText(const QSqlDatabase &connection);

// True while a transaction is open on the SQLite connection: what it writes is not yet
// committed and may still be rolled back.
bool inTransaction(const QSqlDatabase &connection);

// An Access LIKE pattern ("*" any run, "?" one character) as an upper-cased SQLite LIKE
// pattern for "upper_br(column) LIKE ? ESCAPE '\'"; "%", "_" and "\" match themselves.
QString likePattern(const QString &accessPattern);
// Same for texts that begin with prefix.
QString startsWith(const QString &prefix);
// A constant text of the program as an SQL string literal, quotes doubled; outside input is
// bound, and reaches a server's text only through withLiterals.
QString literal(const QString &text);

// Bound values: a day as stored ('yyyy-mm-dd', Null for an invalid date) and a flag (1/0).
QVariant date(const QDate &day);
inline QVariant flag(bool on)
{
    return on ? 1 : 0;
}

// Yes/no columns are read one way everywhere: Null is false and any value but 0 is true (the
// gym-management program's engine stores true as -1). whereTrue and whereFalse give the
// condition on a column in plain SQL that SQLite and MariaDB read alike; readsTrue reads a
// value already fetched.
QString whereTrue(const QString &column);
QString whereFalse(const QString &column);
bool readsTrue(const QVariant &value);

} // namespace core::sql
