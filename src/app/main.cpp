#include "app/StationProgram.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> ended = answerBeforeStart(argc, argv))
        return *ended;
    // Qt's own event loop: GLib's default context belongs to the fingerprint sensors' thread.
    qputenv("QT_NO_GLIB", "1");
    std::optional<PlatformOpening> opening(std::in_place);
    QApplication app(argc, argv);
    opening.reset();
    return runStation();
}
