#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace core {

// One row read from the shared database, with strict readers: fields are found by name
// without regard to case (accented letters too), and a Null or unreadable value where a
// number, flag or text is needed throws DatabaseError instead of giving a silent 0 or "":
// NoCurrentRecord, ItemNotFound, InvalidUseOfNull, TypeMismatch or Overflow (ErrorNumber).
class DbRow
{
public:
    explicit DbRow(const QSqlRecord &record) : m_record(record) {}

    // The first row of a query; throws DatabaseError when it fails or has no row.
    static DbRow first(const QString &sql, const QVariantList &values = {});

    bool has(const QString &field) const;
    QVariant value(const QString &field) const; // may be Null
    bool isNull(const QString &field) const;
    QString text(const QString &field) const;
    double number(const QString &field) const;   // "2,5" and "2.5" both read 2.5
    int wholeNumber(const QString &field) const; // rounded, halves to even
    bool flag(const QString &field) const;       // any number but 0 is true

private:
    QSqlRecord m_record;
};

} // namespace core
