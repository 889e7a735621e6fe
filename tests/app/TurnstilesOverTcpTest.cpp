#include "app/MemberWindowOpen.h"
#include "app/NoBroadcast.h"
#include "app/Station.h"
#include "turnstiles/toletus/ToletusKeys.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/files/IniFile.h"
#include "fakes/henry/HenryPeer.h"
#include "fakes/toletus/ToletusPeer.h"
#include "handoff/ParityFile.h"
#include "handoff/RawInputLog.h"
#include "support/DemoFolder.h"
#include "turnstiles/AttemptCounter.h"
#include "turnstiles/toletus/ToletusDriver.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using fakes::HenryPeer;
using fakes::ToletusPeer;
using turnstiles::ToletusDriver;

namespace {

// The whole station on the demo folder with a Henry 8x controller and a Toletus turnstile on
// loopback: the people the demo lists are identified at either one, decided for real, and
// released or denied there. The Toletus driver is plugged in with the peer's port.
class TurnstilesOverTcpTest : public ::testing::Test
{
protected:
    TurnstilesOverTcpTest()
    {
        demo.set(QStringLiteral("IP da catraca Henry 8x"), QStringLiteral("127.0.0.1"));
        demo.set(QStringLiteral("Porta de comunicação (Padrão 3000)"), QString::number(henry.port()));
        demo.set(turnstiles::key::ToletusAddress.name(), QStringLiteral("127.0.0.1"));
        demo.set(turnstiles::key::ToletusEntryCommand.name(), QStringLiteral("0A 0B"));
        demo.set(turnstiles::key::ToletusExitCommand.name(), QStringLiteral("0A 0C"));
        station = std::make_unique<Station>(noBroadcast(), 0);
        toletusDriver = std::make_unique<ToletusDriver>(
            ToletusDriver::Parts{station->pinBox(), station->window(), station->releaseContext(),
                                 station->window().toletusPanel(), attempts},
            // The clock stands at a whole minute when the driver connects, so the local
            // port is the free one.
            turnstiles::ToletusPorts{toletus.port(), ToletusPeer::freePort()});
        station->plugDevice(handoff::DeviceFamily::Toletus, *toletusDriver);
    }

    void startAndConnect()
    {
        station->window().show();
        ASSERT_TRUE(station->start());
        const QDate built = testing_support::DemoFolder::builtDay();
        ASSERT_TRUE(built.isValid());
        core::Clock::setFixed(QDateTime(built, QTime(10, 0)));
        ASSERT_TRUE(toletusDriver->timerToletus().isActive());
        toletusDriver->TimerToletus_Timer();
        ASSERT_TRUE(henry.waitForConnections(1));
        ASSERT_TRUE(toletus.waitForConnections(1));
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return toletusDriver->state() == devices::Device::State::Online
                   && station->device(handoff::DeviceFamily::Henry)->state() == devices::Device::State::Online;
        }));
    }

    // Sends an event to the Henry controller and waits for its answer.
    QByteArray henryAnswers(const QByteArray &number, qsizetype answer)
    {
        henry.clearReceived();
        henry.send(HenryPeer::frame("01+REON+000+0]" + number + "]"));
        EXPECT_TRUE(henry.waitForReceived(answer));
        QTest::qWait(50);
        return henry.received();
    }

    testing_support::DemoFolder demo;
    HenryPeer henry;
    ToletusPeer toletus;
    turnstiles::AttemptCounter attempts;
    std::unique_ptr<ToletusDriver> toletusDriver; // outlives the station it is plugged into
    std::unique_ptr<Station> station;
};

TEST_F(TurnstilesOverTcpTest, HenryReleasesTheAdmittedAndDeniesTheOthers)
{
    startAndConnect();
    const qsizetype release = HenryPeer::releaseFrame().size();
    const qsizetype deny = HenryPeer::denyFrame().size();

    // Ana's PIN: admitted, released at the controller (and at the Toletus turnstile, which the
    // dispatch drives with it).
    EXPECT_EQ(henryAnswers("1", release), HenryPeer::releaseFrame());
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = '1'")).toInt(), 1);
    ASSERT_TRUE(toletus.waitForReceived(2));
    EXPECT_EQ(toletus.received(), QByteArray::fromHex("0a0b"));

    // Carla's plan expired beyond its grace: the deny frame only.
    EXPECT_EQ(henryAnswers("3", deny), HenryPeer::denyFrame());
    // Nobody has 987.
    EXPECT_EQ(henryAnswers("987", deny), HenryPeer::denyFrame());
    EXPECT_EQ(station->window().mensagem(), QStringLiteral("CONTROLE *87 OU SENHA *87 NÃO ENCONTRADO."));
    // Refused, then admitted.
    EXPECT_EQ(henryAnswers("3", deny), HenryPeer::denyFrame());
    EXPECT_EQ(henryAnswers("101", release), HenryPeer::releaseFrame());
}

TEST_F(TurnstilesOverTcpTest, AToletusFingerprintIsDecidedAndLetsThePersonIn)
{
    demo.execute(QStringLiteral("UPDATE alunos SET controle = '300' WHERE Codigo = 1"));
    startAndConnect();

    toletus.send(ToletusPeer::fingerprint(300));
    ASSERT_TRUE(toletus.waitForReceived(2));
    EXPECT_EQ(toletus.received(), QByteArray::fromHex("0a0b"));
    EXPECT_TRUE(handoff::ParityFile::today().isInside(QStringLiteral("A00001")));
    ASSERT_TRUE(henry.waitForReceived(HenryPeer::releaseFrame().size()));
    EXPECT_EQ(henry.received(), HenryPeer::releaseFrame());
}

TEST_F(TurnstilesOverTcpTest, TheToolbarReleasesBothAndTheUnloadStopsThem)
{
    startAndConnect();
    emit station->window().fechaButtonClicked(1);
    ASSERT_TRUE(toletus.waitForReceived(2));
    ASSERT_TRUE(henry.waitForReceived(HenryPeer::releaseFrame().size()));
    EXPECT_EQ(toletus.received(), QByteArray::fromHex("0a0b"));
    EXPECT_EQ(henry.received(), HenryPeer::releaseFrame());
    EXPECT_TRUE(handoff::ParityFile::today().isInside(QStringLiteral("LIVRE")));

    station->window().close();
    EXPECT_EQ(demo.exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !henry.connected() && !toletus.connected(); }));
    QTest::qWait(50);
    auto *henryDriver = station->device(handoff::DeviceFamily::Henry);
    EXPECT_EQ(henryDriver->state(), devices::Device::State::Off);
    EXPECT_EQ(toletusDriver->state(), devices::Device::State::Off);
    EXPECT_FALSE(toletusDriver->timerToletus().isActive());
    EXPECT_EQ(henry.clientPorts().size(), 1);
    EXPECT_EQ(toletus.clientPorts().size(), 1);
}

QByteArray henryEvent(const QByteArray &number)
{
    return HenryPeer::frame("01+REON+000+0]" + number + "]");
}

// Ana's PIN is decided and her member window stays open while the controller sends more: what
// it sends then is read whole and denied after her release, never decided after the window.
TEST_F(TurnstilesOverTcpTest, HenryFramesBehindAPersonAreDeniedAfterHerRelease)
{
    startAndConnect();
    const QByteArray release = HenryPeer::releaseFrame();
    const QByteArray deny = HenryPeer::denyFrame();
    const QByteArray carla = henryEvent("3");
    const struct
    {
        const char *name;
        QList<QByteArray> writes; // Ana's frame first, each write of its own
        QByteArray meanwhile;     // written while her window is open
        int denials;
    } cases[] = {
        {"two in one write", {henryEvent("1") + carla}, {}, 1},
        {"a frame split across the decision", {henryEvent("1") + carla.left(9)}, carla.mid(9), 1},
        {"twenty frames in a burst", QList<QByteArray>{henryEvent("1")} + QList<QByteArray>(19, carla), {}, 19},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        henry.clearReceived();
        const int rowsBefore = historyRows();
        QByteArray receivedWhileOpen;
        whileMemberWindowOpen([&] {
            if (!c.meanwhile.isEmpty())
                henry.send(c.meanwhile);
            EXPECT_TRUE(henry.waitForReceived(release.size() + c.denials * deny.size()));
            receivedWhileOpen = henry.received();
        });
        henry.send(c.writes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receivedWhileOpen.isEmpty(); }));

        // The controller matches answers by their order: Ana's release first, then the denials.
        QByteArray inOrder = release;
        for (int denial = 0; denial < c.denials; ++denial)
            inOrder += deny;
        EXPECT_EQ(receivedWhileOpen, inOrder);
        station->tick(Station::Timer::ReleaseTimeout);
        QTest::qWait(50);
        EXPECT_EQ(henry.received(), receivedWhileOpen) << "nothing decided after the window";
        EXPECT_EQ(historyRows(), rowsBefore + 1);
        EXPECT_TRUE(demo.folder.errorLog().filter(QStringLiteral("descartad")).isEmpty());
        core::Clock::advance(600);
    }
}

// A header cut short, or false, is followed by a whole frame: the frame is read at once.
TEST_F(TurnstilesOverTcpTest, HenryReadsTheFrameAfterACutOrFalseHeader)
{
    startAndConnect();
    const struct
    {
        const char *name;
        QByteArray header;
    } cases[] = {
        {"the STX alone", QByteArray::fromHex("02")},
        {"STX and the length's first byte", QByteArray::fromHex("0214")},
        {"a header and part of its data", henryEvent("3").left(6)},
        {"a false length", QByteArray::fromHex("02050031")},
        {"a length beyond the bound", QByteArray::fromHex("02ffff")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        henry.clearReceived();
        henry.send(c.header + henryEvent("3"));
        ASSERT_TRUE(henry.waitForReceived(HenryPeer::denyFrame().size()));
        QTest::qWait(50);
        EXPECT_EQ(henry.received(), HenryPeer::denyFrame());
    }
    EXPECT_TRUE(demo.folder.errorLog().filter(QStringLiteral("incompleto")).isEmpty())
        << "read before the partial frame's bound";
}

// A controller whose length is one more than its data: Ana's frame is decided at once.
TEST_F(TurnstilesOverTcpTest, HenryDecidesAFrameWhoseLengthIsOneMoreThanItsDataAtOnce)
{
    startAndConnect();
    const int rowsBefore = historyRows();
    henry.send(HenryPeer::frame("01+REON+000+0]1]", std::nullopt, 17));
    ASSERT_TRUE(henry.waitForReceived(HenryPeer::releaseFrame().size()));
    QTest::qWait(50);
    EXPECT_EQ(henry.received(), HenryPeer::releaseFrame());
    EXPECT_EQ(historyRows(), rowsBefore + 1);
    EXPECT_TRUE(demo.folder.errorLog().filter(QStringLiteral("incompleto")).isEmpty());
}

// The controller sends a PIN and closes its link at once: the release cannot reach it, and the
// error log and the status line say so.
TEST_F(TurnstilesOverTcpTest, HenryReleaseThatCannotBeSentIsLoggedAndShown)
{
    startAndConnect();
    QString statusWhileOpen;
    whileMemberWindowOpen([&] { statusWhileOpen = station->window().label(core::Screen::Label::InfoExtra); });
    henry.send(henryEvent("1"));
    henry.drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statusWhileOpen.isEmpty(); }));

    EXPECT_TRUE(statusWhileOpen.contains(QStringLiteral("liberação não chegou à catraca henry 8x"))) << statusWhileOpen.toStdString();
    EXPECT_EQ(demo.folder.errorLog().filter(QStringLiteral("liberação não chegou à catraca henry 8x")).size(), 1);
}

// A day of frames without a number: the run's raw-input log grows by appending, keeps its
// newest texts, and moves the older ones to the file of their day.
TEST_F(TurnstilesOverTcpTest, HenrysRawInputLogIsAppendedAndKeepsItsNewestTexts)
{
    startAndConnect();
    const QString path = demo.folder.file(station->stationState().ArquivoLogHenry);
    // Frames, then one whose number nobody has: its deny frame says the burst was read.
    const auto burst = [this](int frames) {
        QByteArray bytes;
        for (int i = 0; i < frames; ++i)
            bytes += henryEvent("ABC");
        henry.clearReceived();
        henry.send(bytes + henryEvent("987"));
        return QTest::qWaitFor([this] { return henry.received().size() >= HenryPeer::denyFrame().size(); }, 60000);
    };
    ASSERT_TRUE(burst(3));
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(reader.readAll().count('\n'), 1 + 4);
    ASSERT_TRUE(burst(3));
    EXPECT_EQ(reader.readAll().count('\n'), 4); // the file read so far grew by the later lines

    constexpr qsizetype Kept = handoff::RawInputLog::MaxKept;
    ASSERT_TRUE(burst(2 * Kept));
    const QStringList keys = core::IniFile(path).keys(handoff::RawInputLog::Section);
    EXPECT_GE(keys.size(), Kept);
    EXPECT_LT(keys.size(), 2 * Kept);
    EXPECT_EQ(core::IniFile(path).value(handoff::RawInputLog::Section, keys.last()),
              QStringLiteral("*+REON+***+*]***]"));
    const QDate day = core::Clock::today();
    const QStringList moved =
        QString::fromLatin1(demo.folder.readFile(QFileInfo(handoff::RawInputLog::olderLinesFile(path, day)).fileName()))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(keys.size() + moved.size(), 2 * Kept + 9);
    EXPECT_EQ(moved.first(), day.toString(QStringLiteral("yyMMdd")) + QStringLiteral("100000=*+REON+***+*]ABC]"));
}

} // namespace
