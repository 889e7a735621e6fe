#pragma once

#include <QString>

namespace core {

inline const QString ErrorLogSection = QStringLiteral("Log de erros");

// Appends one line to the error log of "acesso.ini": key = date and time,
// value = "(" number ") " description " :: " procedure. Two lines in the same second
// are both kept: the later key gets a " #2", " #3"... suffix.
void logError(const QString &procedure, const QString &description, int number = 0);

} // namespace core
