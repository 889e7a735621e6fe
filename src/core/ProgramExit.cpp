#include "core/ProgramExit.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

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

// Never destroyed: what it keeps runs until the process ends.
struct LeftRunning
{
    struct Left
    {
        QString what;
        StillRunning running;
    };
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::vector<Left> left;
};

LeftRunning &left()
{
    static auto *running = new LeftRunning;
    return *running;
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

void keepRunningToTheEnd(std::thread thread, const QString &what, StillRunning running)
{
    LeftRunning &kept = left();
    const std::lock_guard lock(kept.mutex);
    kept.threads.push_back(std::move(thread));
    kept.left.push_back({what, std::move(running)});
}

void leftRunningAtTheEnd(const QString &what, StillRunning running)
{
    LeftRunning &kept = left();
    const std::lock_guard lock(kept.mutex);
    kept.left.push_back({what, std::move(running)});
}

QStringList leftRunning()
{
    LeftRunning &kept = left();
    const std::lock_guard lock(kept.mutex);
    QStringList names;
    for (const LeftRunning::Left &one : kept.left) {
        if (one.running())
            names.append(one.what);
    }
    return names;
}

int endProcess(int code)
{
    const QStringList running = leftRunning();
    if (running.isEmpty()) {
        LeftRunning &kept = left();
        const std::lock_guard lock(kept.mutex);
        for (std::thread &thread : kept.threads)
            thread.join(); // each said it ended: its last steps only
        kept.threads.clear();
        return code;
    }
    std::fprintf(stderr, "controle-acesso: fechado sem esperar por: %s\n",
                 qPrintable(running.join(QStringLiteral("; "))));
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace core
