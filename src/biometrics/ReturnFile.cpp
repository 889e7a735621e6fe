#include "biometrics/ReturnFile.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace biometrics {

QString ReturnFile(const QString &doc, const QString &filetype)
{
    return QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: %1\r\nContent-Length: %2\r\n\r\n%3\r\n\r\n\r\n")
        .arg(filetype, QString::number(doc.size()), doc);
}

QString jsonEscaped(const QString &text)
{
    // ["..."]: the writer's own string, without the brackets and its quotation marks.
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(2, array.size() - 4);
}

} // namespace biometrics
