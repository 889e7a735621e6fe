#include "app/StationProgram.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // A write past a file-size limit fails (EFBIG) and is handled as a full disk, rather than
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const std::optional<int> ended = answerBeforeStart(argc, argv))
        return *ended;
    // Qt's own event loop: GLib's default context belongs to the fingerprint sensors' thread.
    qputenv("QT_NO_GLIB", "1");
    std::optional<PlatformOpening> opening(std::in_place);
    QApplication app(argc, argv);
    opening.reset();
    return endStationProcess(runStation());
}
