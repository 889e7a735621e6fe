#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr int WaitMs = 20000;

// The station's windows in a process of their own on an X display of their own, without a window
// manager or with one (openbox), and the keyboard of that display (xdotool, through its XTEST
// extension).
class MemberWindowKeyboardTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!display.start())
            GTEST_SKIP() << display.error().toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool (Debian package xdotool) is not installed";
        if (GetParam() && !display.startWindowManager())
            GTEST_SKIP() << display.error().toStdString();
        windows.setProcessEnvironment(display.environment());
        windows.start(QStringLiteral(MEMBER_WINDOW_COMPANION), {});
        ASSERT_TRUE(windows.waitForStarted(WaitMs));
    }

    void TearDown() override
    {
        if (windows.state() != QProcess::NotRunning) {
            windows.closeWriteChannel();
            if (!windows.waitForFinished(WaitMs))
                windows.kill();
            windows.waitForFinished(WaitMs);
        }
    }

    QString xdotool(const QString &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(display.environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("xdotool"), arguments.split(QLatin1Char(' ')));
        process.waitForFinished(WaitMs);
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    }

    // Sends a command to the windows' process and reads its answer.
    QString ask(const QByteArray &command)
    {
        windows.write(command + '\n');
        while (!windows.canReadLine()) {
            if (!windows.waitForReadyRead(WaitMs))
                return QStringLiteral("(no answer)");
        }
        return QString::fromUtf8(windows.readLine()).trimmed();
    }

    // The X window that holds the keyboard, once it is no longer `from`.
    QString focusMovedFrom(const QString &from)
    {
        const QDeadlineTimer deadline(WaitMs);
        QString focus = xdotool(QStringLiteral("getwindowfocus"));
        while (focus == from && !deadline.hasExpired()) {
            QThread::msleep(20);
            focus = xdotool(QStringLiteral("getwindowfocus"));
        }
        return focus;
    }

    testing_support::VirtualDisplay display;
    QProcess windows;
};

// The member window takes the keyboard while it shows; once it closes, the digits typed next
// reach the PIN box, with no click on the station.
TEST_P(MemberWindowKeyboardTest, AfterTheMemberWindowTheKeyboardComesBackToThePinBox)
{
    // The person at the entrance clicks the station once: its window takes the keyboard.
    const QString mainWindow = xdotool(
        QStringLiteral("search --sync --all --onlyvisible --pid %1 --name . windowfocus --sync getwindowfocus")
            .arg(windows.processId()));
    ASSERT_FALSE(mainWindow.isEmpty());
    // The pointer rests off the window: a keyboard that falls to the root goes nowhere.
    xdotool(QStringLiteral("mousemove --sync 0 0"));

    for (const char *pin : {"123", "456"}) {
        SCOPED_TRACE(pin);
        ASSERT_EQ(ask("open"), QStringLiteral("opened"));
        ASSERT_NE(focusMovedFrom(mainWindow), mainWindow) << "the member window takes the keyboard";
        ASSERT_EQ(ask("close"), QStringLiteral("closed"));

        xdotool(QStringLiteral("type --delay 1 ") + QLatin1String(pin));
        const QDeadlineTimer deadline(WaitMs);
        QString typed = ask("pin");
        while (typed != QLatin1String(pin) && !deadline.hasExpired()) {
            QThread::msleep(20);
            typed = ask("pin");
        }
        EXPECT_EQ(typed, QLatin1String(pin));
        EXPECT_EQ(xdotool(QStringLiteral("getwindowfocus")), mainWindow);
        xdotool(QStringLiteral("key BackSpace BackSpace BackSpace"));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, MemberWindowKeyboardTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? "WithOpenbox" : "WithoutAny";
                         });

} // namespace
