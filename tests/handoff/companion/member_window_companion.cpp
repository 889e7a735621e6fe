// The station's main window and its member window on the X display of DISPLAY, for the tests of
// the keyboard in a real X session. One command a line on the standard input, each answered with
// a line: "open" shows the member window as a release does (modal) and answers "opened" once it
// is up; "close" closes it as the end of an access does and answers "closed"; "pin" answers what
// the PIN box holds.

#include "core/window/MainWindow.h"
#include "core/ModalSeam.h"
#include "handoff/MemberWindowForm.h"
#include "support/StationFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void answer(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const testing_support::StationFolder folder;
    core::MainWindow window;
    window.show();
    QPointer<handoff::MemberInfoForm> form;

    const auto run = [&](const QByteArray &command) {
        if (command == "open" && !form) {
            form = new handoff::MemberInfoForm(window.layoutScale(), &window);
            form->placeOver(*window.lblBorda());
            QTimer::singleShot(0, form, [] { answer(QStringLiteral("opened")); });
            core::execModal(*form);
            answer(QStringLiteral("closed"));
        } else if (command == "close" && form) {
            form->done(QDialog::Rejected);
            form->deleteLater();
        } else if (command == "pin") {
            answer(window.pin());
        } else {
            answer(QStringLiteral("? ") + QString::fromLatin1(command));
        }
    };

    // Each command runs from the event loop: "open" waits in the member window's own loop,
    // where the next command is read.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[256];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(bytes, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            QTimer::singleShot(0, &window, [&run, command] { run(command); });
        }
    });
    return QApplication::exec();
}
