/*
 * Holds process-wide state for the program folder and for showing write failures. programFolder()
 * takes setProgramFolder()'s override first, then CONTROLE_ACESSO_DIR cleaned and made absolute,
 * then the executable's folder. The show and withdraw handlers share one static struct guarded by
 * a mutex. callFailureShown copies a handler under the lock and calls it after the lock is
 * released, so a handler that calls setWriteFailureShown does not deadlock on the non-recursive
 * mutex.
 */
#include "core/files/StationFolder.h"

#include <QCoreApplication>
#include <QDir>

#include <mutex>

namespace core {

namespace {

// An empty string means no override, so setProgramFolder("") brings back the default lookup.
QString &overriddenFolder()
{
    static QString folder;
    return folder;
}

struct FailureShown
{
    std::mutex mutex;
    WriteFailureShown show;
    WriteFailureShown withdraw;
};

FailureShown &failureShown()
{
    static FailureShown shown;
    return shown;
}

// The handler of the kind asked for, called outside the lock.
void callFailureShown(WriteFailureShown FailureShown::*which, const QString &text)
{
    WriteFailureShown call;
    {
        const std::lock_guard lock(failureShown().mutex);
        call = failureShown().*which;
    }
    // Both handlers are empty until setWriteFailureShown is called, and an empty handler shows
    // nothing.
    if (call)
        call(text);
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

void setWriteFailureShown(WriteFailureShown show, WriteFailureShown withdraw)
{
    const std::lock_guard lock(failureShown().mutex);
    failureShown().show = std::move(show);
    failureShown().withdraw = std::move(withdraw);
}

void showWriteFailure(const QString &text)
{
    callFailureShown(&FailureShown::show, text);
}

void withdrawWriteFailure(const QString &text)
{
    callFailureShown(&FailureShown::withdraw, text);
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
    // The name is appended with no separator added, so folder must end in "/": "fotos/" + "a.jpg"
    // gives "fotos/a.jpg".
    return folder + name;
}

} // namespace core
