/*
 * Holds one row read from the shared database, so that rules can read its columns by name as text,
 * whole numbers, dates or moments, and can write single columns back. A row made by first() keeps
 * its table and rowid and can be written. A row from firstOf() or readOnly() has no table and
 * refuses writes. Each write changes the held copy at once and gives DecisionWrites both the
 * statement and the statement that takes it back, so the table itself changes only with the
 * decision's outcome.
 */
#include "decision/TableRow.h"

#include "core/database/Database.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionWrites.h"

#include <QSqlField>

namespace decision {

namespace {
const QString RowIdColumn = QStringLiteral("rowid");
}

QDateTime calendarMoment(const QDate &date, const QTime &time)
{
    // Qt::UTC here only marks the value as having no zone, so that moment() and callers build
    // values that compare alike.
    return QDateTime(date, time, Qt::UTC);
}

TableRow TableRow::fromQueryRecord(const QString &table, const QSqlRecord &record)
{
    TableRow row;
    row.m_table = table;
    row.m_record = record;
    row.m_hasRow = true;
    // With a table, column 0 is the rowid alias that first() selects; it is kept apart and
    // removed, so the record holds only the table's own columns. A read-only row keeps every
    // column of its query.
    if (!table.isEmpty()) {
        row.m_rowId = record.value(0).toLongLong();
        row.m_record.remove(0);
    }
    return row;
}

TableRow TableRow::first(const QString &table, const QString &where, const QVariantList &values, const Filter &accept)
{
    QString sql = QStringLiteral("SELECT rowid AS \"%1\", \"%2\".* FROM \"%2\" WHERE %3").arg(RowIdColumn, table, where);
    // With a filter, rows the filter rejects must be passed over, so LIMIT 1 is only added when
    // there is no filter.
    if (!accept)
        sql += QStringLiteral(" LIMIT 1");
    TableRow found;
    core::forEachRow(sql, values, [&](const QSqlQuery &query) {
        TableRow row = fromQueryRecord(table, query.record());
        // A rejected row answers true, so the walk goes on; the first accepted row is kept and
        // answers false, which ends the walk. When no row is accepted, found stays empty.
        if (accept && !accept(row))
            return true;
        found = std::move(row);
        return false;
    });
    return found;
}

TableRow TableRow::firstOf(const QString &sql, const QVariantList &values)
{
    const std::optional<QSqlRecord> record = core::firstRecord(sql, values);
    return record ? readOnly(*record) : TableRow();
}

TableRow TableRow::readOnly(const QSqlRecord &record)
{
    return fromQueryRecord({}, record);
}

int TableRow::indexOf(const QString &column) const
{
    // An empty row fails here, before any column lookup, so every reader and writer reports no
    // current record (3021) rather than a missing column.
    if (!m_hasRow)
        throw DecisionFailure(core::ErrorNumber::NoCurrentRecord, QStringLiteral("Nenhum registro corrente."));
    const int index = m_record.indexOf(column);
    if (index < 0)
        throw DecisionFailure(core::ErrorNumber::ItemNotFound,
                              QStringLiteral("Item não encontrado nesta coleção (%1).").arg(column));
    return index;
}

QVariant TableRow::value(const QString &column) const
{
    return m_record.value(indexOf(column));
}

QString TableRow::text(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

qint64 TableRow::integer(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (%1).").arg(column));
    bool ok = false;
    // Read through its text, so "  42 " gives 42, while "4.0" or a stored 4.5 throws TypeMismatch.
    const qint64 number = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (%1).").arg(column));
    return number;
}

QDate TableRow::date(const QString &column) const
{
    return core::dateFromSql(value(column));
}

QDateTime TableRow::moment(const QString &column) const
{
    const QVariant stored = value(column);
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
    const QDate day = core::dateFromSql(text);
    // A text longer than 10 characters must hold "HH:mm:ss" from its 12th character. A text such
    // as "yyyy-MM-dd HH:mm" gives an invalid time here and throws. A bare 10-character date gets
    // midnight.
    const QTime time = text.size() > 10 ? QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
    if (!day.isValid() || !time.isValid())
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (%1).").arg(column));
    return calendarMoment(day, time);
}

QString TableRow::writableField(int index, const QString &column) const
{
    // Only rows made by first() have a table, so rows from firstOf() or readOnly() stop here.
    if (m_table.isEmpty())
        throw DecisionFailure(core::ErrorNumber::ReadOnlyRow,
                              QStringLiteral("Registro somente leitura (%1).").arg(column));
    return m_record.fieldName(index);
}

void TableRow::setValue(const QString &column, const QVariant &newValue, DecisionWrites &writes)
{
    const int index = indexOf(column);
    const QString field = writableField(index, column);
    const QString update = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = ?").arg(m_table, field);
    // The take-back restores the value the copy held before this call. It is built before the copy
    // is overwritten below; reversing the two would make the take-back restore the new value.
    writes.add(update, {newValue, m_rowId},
               {{update, {m_record.value(index), m_rowId}},
                core::TakeBackStep::Evidence::WritesIn,
                QStringLiteral("%1 de %2 (registro %3)").arg(field, m_table).arg(m_rowId)});
    m_record.setValue(index, newValue);
}

qint64 TableRow::countUp(const QString &column, DecisionWrites &writes)
{
    const int index = indexOf(column);
    const QString field = writableField(index, column);
    // The copy's own count: when it holds 3 this returns 4, even if another station has meanwhile
    // raised the table's value from 3 to 5, which the statement below makes 6. A non-number in the
    // copy throws before anything is queued.
    const qint64 next = (m_record.isNull(index) ? 0 : integer(column)) + 1;
    // Taken down by what it counted up, whatever others counted since.
    writes.add(QStringLiteral("UPDATE \"%1\" SET \"%2\" = coalesce(\"%2\", 0) + 1 WHERE rowid = ?").arg(m_table, field),
               {m_rowId},
               {{QStringLiteral("UPDATE \"%1\" SET \"%2\" = \"%2\" - 1 WHERE rowid = ?").arg(m_table, field), {m_rowId}},
                core::TakeBackStep::Evidence::WritesIn,
                QStringLiteral("contagem %1 de %2 (registro %3)").arg(field, m_table).arg(m_rowId)});
    m_record.setValue(index, next);
    return next;
}

} // namespace decision
