#include "core/files/StationFileName.h"

#include "core/files/StationFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <mutex>

namespace core {

namespace {

// The program folder as the system resolves it, so that one folder has one name however it is
// reached (through a link or not); found once per spelling, so that a link changed later renames
// nothing during the run. A folder reached without links keeps the name it always had.
QString resolvedProgramFolder()
{
    static std::mutex mutex;
    static QHash<QString, QString> resolved;
    const QString spelt = QDir(programFolder()).absolutePath();
    const std::lock_guard lock(mutex);
    if (const auto known = resolved.constFind(spelt); known != resolved.constEnd())
        return *known;
    const QString canonical = QFileInfo(spelt).canonicalFilePath();
    if (canonical.isEmpty())
        return spelt; // not there (yet): tried again at the next name
    resolved.insert(spelt, canonical);
    return canonical;
}

} // namespace

QString stationFileName(const QString &stem, const QString &database, const QString &extension)
{
    const auto shortHash = [](const QString &text) {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    };
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    QString name = QStringLiteral("%1-%2-%3")
                       .arg(stem, host.isEmpty() ? QStringLiteral("estacao") : host,
                            shortHash(resolvedProgramFolder()));
    if (!database.isEmpty())
        name += QLatin1Char('-') + shortHash(database);
    return name + extension;
}

} // namespace core
