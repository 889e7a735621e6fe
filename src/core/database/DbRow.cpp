/*
 * Reads typed values from one QSqlRecord by field name, throwing DatabaseError with a specific
 * ErrorNumber when the row, the field or a usable value is missing. value() is the single lookup
 * that every other reader goes through. text() and number() add the Null check, and wholeNumber()
 * and flag() build on number().
 */
#include "core/database/DbRow.h"

#include "core/database/Database.h"

#include <cmath>
#include <limits>

namespace core {

DbRow DbRow::first(const QString &sql, const QVariantList &values)
{
    const std::optional<QSqlRecord> record = firstRecord(sql, values);
    // A query with no row and one that fails both give an empty optional here, and both are
    // reported as NoCurrentRecord along with the statement.
    if (!record)
        statementFailed(QStringLiteral("Nenhum registro atual"), ErrorNumber::NoCurrentRecord, sql);
    return DbRow(*record);
}

bool DbRow::has(const QString &field) const
{
    return m_record.indexOf(field) >= 0;
}

QVariant DbRow::value(const QString &field) const
{
    const int index = m_record.indexOf(field);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Item não encontrado nesta coleção: %1").arg(field),
                            ErrorNumber::ItemNotFound);
    return m_record.value(index);
}

bool DbRow::isNull(const QString &field) const
{
    return value(field).isNull();
}

QString DbRow::text(const QString &field) const
{
    const QVariant stored = value(field);
    if (stored.isNull())
        throw DatabaseError(QStringLiteral("Uso inválido de Null: %1").arg(field), ErrorNumber::InvalidUseOfNull);
    return stored.toString();
}

double DbRow::number(const QString &field) const
{
    const QVariant stored = value(field);
    if (stored.isNull())
        throw DatabaseError(QStringLiteral("Uso inválido de Null: %1").arg(field), ErrorNumber::InvalidUseOfNull);
    bool ok = false;
    // Strings are trimmed and a decimal comma becomes a point, so " 2,5 " reads 2.5; other types
    // use QVariant's own conversion.
    const double result = stored.typeId() == QMetaType::QString
                              ? stored.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok)
                              : stored.toDouble(&ok);
    // Text that is no number, and infinite or NaN results, are both reported as TypeMismatch.
    if (!ok || !std::isfinite(result))
        throw DatabaseError(QStringLiteral("Tipos incompatíveis: %1").arg(field), ErrorNumber::TypeMismatch);
    return result;
}

int DbRow::wholeNumber(const QString &field) const
{
    // nearbyint follows the current rounding mode, halves to even by default: 2.5 gives 2 and 3.5
    // gives 4. A value outside int's range is reported as Overflow before the cast.
    const double rounded = std::nearbyint(number(field));
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        throw DatabaseError(QStringLiteral("Estouro: %1").arg(field), ErrorNumber::Overflow);
    return int(rounded);
}

bool DbRow::flag(const QString &field) const
{
    // A Null throws through number(); any other nonzero value, such as 0.5 or -1, is true.
    return number(field) != 0.0;
}

} // namespace core
