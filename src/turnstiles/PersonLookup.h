#pragma once

#include <QString>
#include <QVariant>

namespace turnstiles {

// Who a number read at a turnstile names: by card (controle) among members, staff users,
// personal trainers and dependants, then, for a typed number, by PIN (senha, six digits at
// least) among members, staff users and personal trainers. The first row found wins.
enum class LookUp { ByCard, ByCardOrPin };

// A person's code: the kind's letter and the number in five digits ("A00123").
QString personCode(const QString &letter, const QVariant &number);

// The CodigoPessoa of the person found ("A00123"); "" when nobody is. Throws
// core::DatabaseError.
QString findPerson(qint64 number, LookUp lookUp);

// The member, the staff user or the personal trainer whose controle is the text as it came,
// in that order; "" when nobody is. Throws core::DatabaseError.
QString findByControle(const QString &controle);

} // namespace turnstiles
