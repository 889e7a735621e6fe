#include "core/files/StationFolder.h"

#include <QCoreApplication>
#include <QDir>

#include <mutex>

namespace core {

namespace {

QString &overriddenFolder()
{
    static QString folder;
    return folder;
}

struct FailureShown
{
    std::mutex mutex;
    WriteFailureShown show;
};

FailureShown &failureShown()
{
    static FailureShown shown;
    return shown;
}

} // namespace

QString programFolder()
{
    if (!overriddenFolder().isEmpty())
        return overriddenFolder();
    const QString fromEnvironment = qEnvironmentVariable("CONTROLE_ACESSO_DIR");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(QDir(fromEnvironment).absolutePath());
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString &folder)
{
    overriddenFolder() = folder;
}

QString programFile(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}

void setWriteFailureShown(WriteFailureShown show)
{
    const std::lock_guard lock(failureShown().mutex);
    failureShown().show = std::move(show);
}

void showWriteFailure(const QString &text)
{
    WriteFailureShown show;
    {
        const std::lock_guard lock(failureShown().mutex);
        show = failureShown().show;
    }
    if (show)
        show(text);
}

QString localPath(const QString &windowsPath)
{
    QString path = windowsPath.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString fileInFolder(const QString &folder, const QString &name)
{
    // An absolute name (/x, C:\x, \\server\x) holds a separator.
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    return folder + name;
}

} // namespace core
