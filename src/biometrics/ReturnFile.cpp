/*
 * Builds a 200 answer around doc; for doc "ok" the Content-Length header reads 2.
 */
#include "biometrics/ReturnFile.h"

namespace biometrics {

QString ReturnFile(const QString &doc, const QString &filetype)
{
    return QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: %1\r\nContent-Length: %2\r\n\r\n%3\r\n\r\n\r\n")
        .arg(filetype, QString::number(doc.size()), doc);
}

} // namespace biometrics
