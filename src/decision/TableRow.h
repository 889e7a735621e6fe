#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>

namespace decision {

class DecisionWrites;

// A date and time as a calendar moment without a time zone; see TableRow::moment().
QDateTime calendarMoment(const QDate &date, const QTime &time = QTime(0, 0));

// One row of the shared database, kept after its query: the recordsets RsAcesso, RsAluno and
// the rows the rules read. Columns are found by name without regard to case (accented letters
// too). A row read from one table can be written back column by column.
class TableRow
{
public:
    using Filter = std::function<bool(const TableRow &)>;

    TableRow() = default;

    // The first row of `table` matching `where` (bound values), optionally also accepted by
    // `accept` (for comparisons SQLite cannot make, such as accented text without case).
    // Empty when none. Throws core::DatabaseError.
    static TableRow first(const QString &table, const QString &where, const QVariantList &values,
                          const Filter &accept = {});
    // The first row of any query, read only.
    static TableRow firstOf(const QString &sql, const QVariantList &values);
    // A row read already, read only.
    static TableRow readOnly(const QSqlRecord &record);

    bool isEmpty() const { return !m_hasRow; }

    // Throw DecisionFailure: no row (3021), no such column (3265).
    QVariant value(const QString &column) const;
    QString text(const QString &column) const;   // Null reads ""
    qint64 integer(const QString &column) const; // Null (94) or not a whole number (13) throws
    QDate date(const QString &column) const;     // null QDate when the value is no date
    // A stored date or date-time ("yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss") as a calendar moment
    // without a time zone (marked UTC), so that every local day and time exists; compare it with
    // moments made by calendarMoment(). Invalid for Null; any other text throws (13).
    QDateTime moment(const QString &column) const;

    // Sets one column of the row: the copy at once, the table with the decision's outcome.
    // Throws on a read-only row.
    void setValue(const QString &column, const QVariant &value, DecisionWrites &writes);
    // Counts one column up by one in the table itself (Null counting as 0), so that a count
    // made meanwhile by another station is kept; the copy takes its own value plus one, which
    // is returned. Written with the decision's outcome. Throws on a read-only row.
    qint64 countUp(const QString &column, DecisionWrites &writes);
    // The row's rowid in its table, for statements about it.
    qint64 rowId() const { return m_rowId; }

private:
    int indexOf(const QString &column) const;
    // The column's name as the table spells it; throws on a read-only row.
    QString writableField(int index, const QString &column) const;
    static TableRow fromQueryRecord(const QString &table, const QSqlRecord &record);

    QString m_table; // empty for a read-only row
    qint64 m_rowId = 0;
    QSqlRecord m_record;
    bool m_hasRow = false;
};

} // namespace decision
