#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

namespace core {

// Every path that ends the station goes through endProgram(); tests replace the handler
// to observe the end instead of losing the test process.
using ExitHandler = std::function<void(int code)>;

void endProgram(int code = 0);
void setExitHandler(ExitHandler handler); // an empty handler restores the default; no close under way
bool programEnded();                      // set once endProgram() ran, cleared by setExitHandler()

// The close has one deadline that every wait at the close draws from, so that it ends within
// CloseBound whatever waits on the disk or on a server; its last CloseTail is kept for the
// error log's last lines and the disk's syncs after them. beginClose() starts it once (a later
// call keeps the first deadline); resetClose() is a new run's, with no close under way.
inline constexpr std::chrono::seconds CloseBound(10);
inline constexpr std::chrono::seconds CloseTail(2);
void beginClose(std::chrono::milliseconds bound = CloseBound, std::chrono::milliseconds tail = CloseTail);
void resetClose();
// What a wait at the close may take: its own bound, cut to the time left before the tail;
// lastCloseWait(): before the deadline itself. The own bound while no close is under way.
std::chrono::milliseconds closeWait(std::chrono::milliseconds own);
std::chrono::milliseconds lastCloseWait(std::chrono::milliseconds own);

// A thread still inside a call that cannot be cut short (a server's read, the disk) when its
// bound at the close passed. It is neither joined nor detached: it is kept, with whatever it
// uses, and, while running() says it still runs, the process ends without destroying anything
// under it (endProcess()).
using StillRunning = std::function<bool()>;
void keepRunningToTheEnd(std::thread thread, const QString &what, StillRunning running);
// The same for a thread that its own object keeps (a writer that lives until the process ends).
void leftRunningAtTheEnd(const QString &what, StillRunning running);
// What was left and still runs, in the order it was left.
QStringList leftRunning();

// The process's last step, once the station is closed: returns code when every thread ended in
// its bound; else says on standard error which ones still run and ends the process at once,
// without the static destructors that would wait for them or destroy what they use.
int endProcess(int code);

} // namespace core
