// The status lines on a real X display (Xvfb, without a window manager and with openbox): the
// pointer resting on a shortened line shows the whole line as its tool tip.
#include "support/VirtualDisplay.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Every wait here, for a line, for xdotool, or for the window to start or end, gives up after 15
// seconds.
constexpr int WaitMs = 15000;

// The next line the window prints; empty when none comes in time.
QString nextLine(QProcess &window)
{
    // Output can arrive in pieces with no full line, so reading waits until a whole line is there.
    // A timeout returns empty, and the comparison that follows then fails.
    while (!window.canReadLine()) {
        if (!window.waitForReadyRead(WaitMs))
            return {};
    }
    return QString::fromUtf8(window.readLine()).trimmed();
}

bool movePointer(const QProcessEnvironment &environment, const QString &x, const QString &y)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), x, y});
    // True only when xdotool ends in time with exit code 0.
    return xdotool.waitForFinished(WaitMs) && xdotool.exitCode() == 0;
}

class StatusLineOnDisplay : public ::testing::TestWithParam<bool>
{
};

TEST_P(StatusLineOnDisplay, ThePointerOnAShortenedStatusLineShowsTheWholeLine)
{
    testing_support::VirtualDisplay display;
    // The test is skipped, not failed, when the display or the window manager for this parameter
    // cannot start, or when xdotool is absent.
    if (!display.start() || (GetParam() && !display.startWindowManager()))
        GTEST_SKIP() << display.error().toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool (Debian package xdotool) is not installed";
    const QString first = QStringLiteral("Não foi localizada a porta definida para utilização de teclado de senha "
                                         "{/dev/ttyUSB7}, essa opção não será utilizada: não encontrada (chave "
                                         "\"Porta de Leitura do teclado\" da seção \"Geral\" em "
                                         "/home/academia/controle-acesso/acesso.ini)");
    const QString second = QStringLiteral("ALUNO {12345} FÁBIO APARECIDO DA SILVA\\n10:00:00 erro intelbras: porta "
                                          "local inválida: valor vazio, e é preciso um número de 1 a 65535 (chave "
                                          "\"Porta local Intelbras\" da seção \"Geral\" em "
                                          "/home/academia/controle-acesso/acesso.ini)");
    QProcess window;
    window.setProcessEnvironment(display.environment());
    // The program path comes from STATUS_LINE_WINDOW, and both long texts are passed to it as
    // arguments.
    window.start(QStringLiteral(STATUS_LINE_WINDOW), {first, second});
    ASSERT_TRUE(window.waitForStarted(WaitMs));
    // The first line must hold five fields: a first word, then an x and a y for each status line.
    const QStringList ready = nextLine(window).split(QLatin1Char(' '));
    ASSERT_EQ(ready.size(), 5) << ready.join(u' ').toStdString();

    const struct
    {
        const char *name;
        QString x;
        QString y;
        QString whole;
    } lines[] = {{"the first status line", ready[1], ready[2], first},
                 {"the second status line", ready[3], ready[4], second}};
    for (const auto &line : lines) {
        SCOPED_TRACE(line.name);
        ASSERT_TRUE(movePointer(display.environment(), line.x, line.y));
        // Once the pointer rests on a line, the window must print "tooltip " followed by that
        // line's whole text.
        EXPECT_EQ(nextLine(window), QStringLiteral("tooltip ") + line.whole);
    }
    // The write channel is closed before waiting for the window to finish.
    window.closeWriteChannel();
    EXPECT_TRUE(window.waitForFinished(WaitMs));
}

// false runs without a window manager and true with openbox; the names become the suffixes of the
// test names.
INSTANTIATE_TEST_SUITE_P(WindowManager, StatusLineOnDisplay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? "WithOpenbox" : "WithoutAny";
                         });

} // namespace
