#include "handoff/SerialPortWatch.h"

#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/SerialPortLine.h"
#include "core/settings/SettingKeys.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/VanishingPort.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using handoff::SerialPortWatch;

namespace {

// A port held open for the run on a device that can go away, watched as the keypad's is.
struct WatchedPort
{
    WatchedPort()
    {
        folder.writeIni({QStringLiteral("[Geral]")});
        line.setPort(device.path());
        line.open();
        watch.start();
    }

    QStringList logged() const
    {
        core::flushErrorLog();
        const core::IniFile ini(folder.iniPath());
        QStringList lines;
        for (const QString &key : ini.keys(core::ErrorLogSection))
            lines.append(ini.value(core::ErrorLogSection, key).value_or(QString()));
        return lines;
    }
    QString status() const { return screen.label(core::Screen::Label::InfoExtra); }

    testing_support::StationFolder folder;
    testing_support::VanishingPort device;
    testing_support::RecordingScreen screen;
    core::SerialPortLine line;
    int lost = 0;
    int back = 0;
    bool deviceAnswers = true; // what the back hook finds
    SerialPortWatch watch{line,
                          {QStringLiteral("teclado de senha"), core::key::KeypadPort, QStringLiteral("TimerTeclado_Timer")},
                          screen,
                          {[this] { ++lost; },
                           [this] {
                               ++back;
                               return deviceAnswers;
                           }}};
};

} // namespace

// Pulled out: the hang-up is noticed as it happens, without a tick, logged once and shown, and
// the port closed. Plugged back in under the same name: the next tick opens it, which is logged
// and shown, and what was sent to it before is not read.
TEST(SerialPortWatch, ADeviceThatHungUpIsLostAtOnceAndOpenedAgainOnceItIsBack)
{
    WatchedPort port;
    ASSERT_TRUE(port.line.isOpen());
    ASSERT_TRUE(port.watch.timer().isActive());
    EXPECT_EQ(port.watch.timer().interval(), 1000);
    port.watch.check();
    EXPECT_TRUE(port.logged().isEmpty()) << "an open port is left as it is";

    port.device.vanish();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.line.isOpen(); }, 2000)) << "noticed without a tick";
    const QString lost = QStringLiteral("Porta serial %1 perdida (teclado de senha): o dispositivo desligou a linha")
                             .arg(port.device.path());
    EXPECT_TRUE(port.status().startsWith(lost)) << port.status().toStdString();
    port.watch.check();
    port.watch.check();
    QStringList logged = port.logged();
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("(8002) ") + lost)) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("(chave \"Porta de Leitura do teclado\"")));
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("[aberta de novo quando o dispositivo voltar] :: TimerTeclado_Timer")))
        << logged[0].toStdString();
    EXPECT_EQ(port.lost, 1);
    EXPECT_EQ(port.back, 0);

    ASSERT_TRUE(port.device.comeBack());
    ASSERT_TRUE(port.device.terminal()->write("12")); // sent before the port is open again
    port.watch.check();

    ASSERT_TRUE(port.line.isOpen());
    EXPECT_EQ(port.back, 1);
    const QString back = QStringLiteral("Porta serial %1 de volta (teclado de senha)").arg(port.device.path());
    EXPECT_EQ(port.status(), back);
    logged = port.logged();
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_EQ(logged[1], QStringLiteral("(0) ") + back + QStringLiteral(" :: TimerTeclado_Timer"));
    ASSERT_TRUE(port.device.terminal()->write("3"));
    QByteArray read;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(read += port.line.readAll()).isEmpty(); }, 2000));
    EXPECT_EQ(read, QByteArray("3"));
}

// A port that a failure closed (a release's write on a device that went away) is lost at the
// next tick, and opened again at the same tick when its device is there; one whose device does
// not answer once open yet is closed and tried again at the next tick, its return logged once.
TEST(SerialPortWatch, APortAFailureClosedIsOpenedAgainByTheNextTick)
{
    WatchedPort port;
    ASSERT_TRUE(port.line.isOpen());
    port.line.close();
    port.deviceAnswers = false;

    port.watch.check();

    EXPECT_FALSE(port.line.isOpen());
    EXPECT_EQ(port.lost, 1);
    EXPECT_EQ(port.back, 1);
    QStringList logged = port.logged();
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("perdida (teclado de senha): a porta está fechada")))
        << logged[0].toStdString();

    port.deviceAnswers = true;
    port.watch.check();

    EXPECT_TRUE(port.line.isOpen());
    EXPECT_EQ(port.lost, 1);
    EXPECT_EQ(port.back, 2);
    logged = port.logged();
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[1].contains(QStringLiteral(" de volta (teclado de senha)")));
}

TEST(SerialPortWatch, WatchesOnlyAPortThatIsOpen)
{
    testing_support::RecordingScreen screen;
    core::SerialPortLine line;
    SerialPortWatch watch(line, {QStringLiteral("leitor de cartão Wiegand"), core::key::WiegandPort, QString()}, screen);
    watch.start();
    EXPECT_FALSE(watch.timer().isActive());
}
