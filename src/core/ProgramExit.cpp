#include "core/ProgramExit.h"

#include <QCoreApplication>
#include <cstdlib>

namespace core {

namespace {
ExitHandler installedHandler;
bool endedAlready = false;

void defaultExit(int code)
{
    if (QCoreApplication::instance()) {
        QCoreApplication::exit(code);
        return;
    }
    std::exit(code);
}
} // namespace

void endProgram(int code)
{
    endedAlready = true;
    if (installedHandler)
        installedHandler(code);
    else
        defaultExit(code);
}

void setExitHandler(ExitHandler newHandler)
{
    installedHandler = std::move(newHandler);
    endedAlready = false;
}

bool programEnded()
{
    return endedAlready;
}

} // namespace core
