#pragma once

#include <QString>

namespace biometrics {

// The content type of every answer the station gives a terminal or controller.
inline const QString JsonContentType = QStringLiteral("application/json; charset=utf-8");

// The HTTP 200 answer to a terminal or controller: the status line, the content type, the
// length of doc in characters, the empty line, doc, then CR LF three times (not counted).
// Sent as Windows-1252 bytes, so the length counts bytes too.
QString ReturnFile(const QString &doc, const QString &filetype);

} // namespace biometrics
