// The main window on a real display, its two status lines holding the texts given as arguments
// (the first line's, then the second's, "\n" between lines). Prints "ready" and the screen
// points of the middle of each status line, then "tooltip <text>" each time a new tool tip shows
// (its line breaks as "\n"), until its standard input closes.

#include "core/window/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int PollMs = 50;

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString pointOf(const QWidget *label)
{
    const QPoint middle = label->mapToGlobal(label->rect().center());
    return QStringLiteral("%1 %2").arg(middle.x()).arg(middle.y());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    core::MainWindow window(QGuiApplication::primaryScreen()->availableGeometry());
    window.setLabel(core::Screen::Label::InfoExtra, QString::fromUtf8(argv[1]));
    window.setLabel(core::Screen::Label::Tempo, QString::fromUtf8(argv[2]).replace(QStringLiteral("\\n"), QStringLiteral("\r\n")));
    window.show();

    QString lastTip;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        if (!tip.isEmpty() && tip != lastTip)
            say(QStringLiteral("tooltip ") + QString(tip).replace(QStringLiteral("\r\n"), QStringLiteral("\\n")));
        lastTip = tip;
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    // Once the window is on the screen, where each status line is.
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        shown.stop();
        say(QStringLiteral("ready ") + pointOf(window.statusLabel(core::Screen::Label::InfoExtra)) + QLatin1Char(' ')
            + pointOf(window.statusLabel(core::Screen::Label::Tempo)));
        poll.start(PollMs);
    });
    shown.start(PollMs);
    return app.exec();
}
