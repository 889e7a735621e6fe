#include "core/ProgramExit.h"

#include <QCoreApplication>
#include <cstdlib>

namespace core {

namespace {
ExitHandler handler;
bool ended = false;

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
    ended = true;
    if (handler)
        handler(code);
    else
        defaultExit(code);
}

void setExitHandler(ExitHandler newHandler)
{
    handler = std::move(newHandler);
    ended = false;
}

bool programEnded()
{
    return ended;
}

} // namespace core
