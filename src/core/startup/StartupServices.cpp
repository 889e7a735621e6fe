/*
 * Default answers for the data-centre connection and the fingerprint reader, which only log that
 * they are unavailable, and for starting a program detached.
 */
#include "core/startup/StartupServices.h"

#include "core/log/ErrorLog.h"

#include <QFileInfo>
#include <QProcess>

namespace core {

bool StartupServices::ConectaDataCenter(const DataCenterAccount &)
{
    logError(QStringLiteral("ConectaDataCenter"), QStringLiteral("integração de digitais indisponível nesta estação"));
    return false;
}

void StartupServices::Liga_Leitor()
{
    logError(QStringLiteral("Liga_Leitor"), QStringLiteral("leitor biométrico indisponível nesta estação"));
}

bool StartupServices::startProgram(const QString &program, const QStringList &arguments)
{
    // The program's folder becomes the working directory, so relative files that the program opens
    // resolve there.
    return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
}

} // namespace core
