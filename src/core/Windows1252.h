#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// Windows-1252 ("ANSI") text, as the station's INI files and several peers expect it.
// Characters it cannot represent are written as '?'.
QString fromWindows1252(const QByteArray &bytes);
QByteArray toWindows1252(const QString &text);

// True when the bytes are valid UTF-8 holding at least one non-ASCII character.
bool looksLikeUtf8(const QByteArray &bytes);

} // namespace core
