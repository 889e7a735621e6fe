#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <thread>

namespace core {

// Every path that ends the station goes through endProgram(); tests replace the handler
// to observe the end instead of losing the test process.
using ExitHandler = std::function<void(int code)>;

void endProgram(int code = 0);
void setExitHandler(ExitHandler handler); // an empty handler restores the default
bool programEnded();                      // set once endProgram() ran, cleared by setExitHandler()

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
