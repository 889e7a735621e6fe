#pragma once

#include <chrono>
#include <optional>

// The program controle-acesso from its command line to its end.

// What the program answers before any part of the station, or of Qt's graphical platform,
// exists: --help and --version print their text; a start without a graphical session says so in
// Portuguese. The exit code when the program ends there.
std::optional<int> answerBeforeStart(int argc, char *argv[]);

// Lives while the QApplication is made: a display that is named but cannot be opened ends the
// program with the same Portuguese text (exit code 1) in place of Qt's own fatal message.
class PlatformOpening
{
public:
    PlatformOpening();
    ~PlatformOpening();
    PlatformOpening(const PlatformOpening &) = delete;
    PlatformOpening &operator=(const PlatformOpening &) = delete;
};

// Once the application exists: the fingerprint images an earlier run left go, and the station's
// folder is claimed before any window is made, so that a second start shows only its small box
// and ends; then the station is built, shown and started, and the event loop runs. The exit code.
int runStation();

// The process's end once the station is closed: the disk's syncs of what was written wait at
// most DiskSyncEndWait, within the close's deadline (the bytes are with the system already; those
// not synced are named on standard error), and a thread still inside a call past its bound at
// the close is not waited for (core::endProcess()). The exit code.
inline constexpr std::chrono::seconds DiskSyncEndWait(2);
int endStationProcess(int code);
