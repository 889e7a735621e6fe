#include "core/files/StationFileName.h"

#include "core/files/StationFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>

namespace core {

QString stationFileName(const QString &stem, const QString &database, const QString &extension)
{
    const auto shortHash = [](const QString &text) {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    };
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    QString name = QStringLiteral("%1-%2-%3")
                       .arg(stem, host.isEmpty() ? QStringLiteral("estacao") : host,
                            shortHash(QDir(programFolder()).absolutePath()));
    if (!database.isEmpty())
        name += QLatin1Char('-') + shortHash(database);
    return name + extension;
}

} // namespace core
