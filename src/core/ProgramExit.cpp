/*
 * Sends the program's end through one replaceable handler and bounds the close. One shared
 * deadline, set once by beginClose, limits every wait at the close, and closeWait or lastCloseWait
 * cut each wait to what remains of it. Threads still blocked when their wait ran out are recorded
 * rather than joined. endProcess runs last: it joins the kept threads when none still runs, and
 * otherwise reports them and ends at once.
 */
#include "core/ProgramExit.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace core {

namespace {
ExitHandler installedHandler;
bool endedAlready = false;

void defaultExit(int code)
{
    // Inside a Qt application the event loop is asked to return the code; with no application
    // object the process exits directly.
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

struct CloseDeadline
{
    std::chrono::steady_clock::time_point end;
    std::chrono::milliseconds tail;
};
std::mutex closeMutex;
std::optional<CloseDeadline> closeDeadline;

std::chrono::milliseconds timeLeft(std::chrono::milliseconds own, bool last)
{
    const std::lock_guard lock(closeMutex);
    if (!closeDeadline)
        return own;
    // With bound 10 s and tail 2 s, closeWait(5 s) asked 6 s into the close gets 2 s (the 8 s mark
    // minus now), and lastCloseWait gets 4 s. Past the mark the clamp gives 0.
    const auto until = last ? closeDeadline->end : closeDeadline->end - closeDeadline->tail;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), own);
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
    resetClose();
}

bool programEnded()
{
    return endedAlready;
}

void beginClose(std::chrono::milliseconds bound, std::chrono::milliseconds tail)
{
    const std::lock_guard lock(closeMutex);
    if (!closeDeadline)
        closeDeadline = CloseDeadline{std::chrono::steady_clock::now() + bound, tail};
}

void resetClose()
{
    const std::lock_guard lock(closeMutex);
    closeDeadline.reset();
}

std::chrono::milliseconds closeWait(std::chrono::milliseconds own)
{
    return timeLeft(own, false);
}

std::chrono::milliseconds lastCloseWait(std::chrono::milliseconds own)
{
    return timeLeft(own, true);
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
    // Called before taking the lock, because leftRunning locks the same mutex and std::mutex is
    // not recursive.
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
    // std::_Exit skips atexit handlers and static destructors, which would join or destroy threads
    // that still run. The flush first gets the message and any buffered output out.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace core
