/*
 * Runs the whole Station against a fake SystemTech terminal on loopback. The fixture writes the
 * peer's address and port into the demo settings and gives demo people their identifiers, then
 * builds and starts the station and fixes the clock. Each test first waits for the connection,
 * then writes frames from the terminal's side. It checks what the station sent back, as text from
 * SystemTechPeer::describe, along with the newest history row and the window's labels. sentUntil
 * collects the station's frames from a given index on, so a test sees only the answers to what it
 * wrote.
 */
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/ModalSeam.h"
#include "core/Windows1252.h"
#include "fakes/systemtech/SystemTechPeer.h"
#include "support/DemoFolder.h"
#include "turnstiles/systemtech/SystemTechDriver.h"
#include "turnstiles/systemtech/SystemTechFrames.h"
#include "turnstiles/systemtech/SystemTechKeys.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using fakes::SystemTechPeer;

namespace {

// A frame made from the single code 0x8D; the traffic-box test repeats it many times in one write.
const QByteArray DenyAcknowledged = SystemTechPeer::frame(0x8D);

// The whole station on the demo folder with a SystemTech terminal at the door: Ana (member)
// has the fingerprint 45, Carla (plan expired beyond the grace) 46, Fernanda (staff) the PIN 1234.
class SystemTechStationTest : public ::testing::Test
{
protected:
    SystemTechStationTest()
    {
        // The settings and rows are written before the Station is built, so whatever it reads when
        // built or started already sees them.
        demo.set(turnstiles::key::SystemTechAddress.name(), QStringLiteral("127.0.0.1"));
        demo.set(turnstiles::key::SystemTechPort.name(), QString::number(terminal.port()));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '45' WHERE Codigo = 1"));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '46' WHERE Codigo = 3"));
        demo.execute(QStringLiteral("UPDATE \"Usuário\" SET controle = '1234' WHERE \"código\" = 1"));
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
        // The start result is stored rather than asserted here; connected() checks it, so a failed
        // start fails each test at its first assertion.
        started = station->start();
        const QDate built = testing_support::DemoFolder::builtDay();
        // Fixing the clock at 10:00 on the demo folder's built day keeps each decision about plan
        // dates the same from run to run.
        core::Clock::setFixed(QDateTime(built, QTime(10, 0)));
    }

    // True only if the station started, the peer accepted its connection and at least one frame
    // arrived; the first test expects that frame to describe as "1A/1".
    bool connected() { return started && terminal.waitForConnection() && terminal.waitForFrames(1); }

    // The frames sent from `from` on, once one of them begins with `awaited` (or, failing that,
    // after the wait's bound).
    QStringList sentUntil(qsizetype from, const QString &awaited)
    {
        // Rebuilt on each poll from index `from`, so frames that arrive while waiting are
        // included; passing 1 skips the startup frame.
        QStringList frames;
        (void)QTest::qWaitFor([&] {
            frames.clear();
            for (const QByteArray &frame : terminal.received().mid(from))
                frames << SystemTechPeer::describe(frame);
            return std::any_of(frames.cbegin(), frames.cend(), [&](const QString &f) { return f.startsWith(awaited); });
        });
        // The wait's result is ignored: on a timeout the frames of the last poll are still
        // returned, so the caller's expectation prints what did arrive.
        return frames;
    }

    void endAccess()
    {
        // Ends the open release and moves the clock a minute on, so the next case in a loop is not
        // decided inside the previous person's access.
        station->tick(Station::Timer::ReleaseTimeout);
        core::Clock::advance(60);
    }

    testing_support::DemoFolder demo;
    SystemTechPeer terminal;
    std::unique_ptr<Station> station;
    bool started = false;
};

TEST_F(SystemTechStationTest, PeopleIdentifiedAtTheTerminalAreDecidedAndReleasedOnIt)
{
    ASSERT_TRUE(connected());
    EXPECT_EQ(SystemTechPeer::describe(terminal.received().first()), QStringLiteral("1A/1"));
    EXPECT_FALSE(station->window().findChild<QWidget *>(QStringLiteral("Picture3"))->isHidden());

    const struct
    {
        const char *name;
        QByteArray frame;
        const char *release;
        const char *history;
    } cases[] = {
        {"fingerprint of a member", SystemTechPeer::fingerprint("000045"), "8C/3 ANA SOUZA|ALUNO||", "ACESSO DE ALUNO"},
        {"PIN of a staff user", SystemTechPeer::pin("001234"), "8C/3 FERNANDA ALVES|USUARIO||", "ACESSO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before the write means sentUntil describes only the answers to this case's
        // frame.
        const qsizetype sent = terminal.received().size();
        terminal.write(c.frame);
        const QStringList frames = sentUntil(sent, QStringLiteral("8C/3"));
        // Filtering to "8C/3" frames and comparing with a one-element list fails on a missing
        // release and also on a duplicate one.
        EXPECT_EQ(frames.filter(QStringLiteral("8C/3")), QStringList{QString::fromLatin1(c.release)})
            << frames.join(QLatin1Char('\n')).toStdString();
        // The newest history row must carry this case's action, "ACESSO DE ALUNO" for the member
        // and "ACESSO" for the staff user.
        EXPECT_EQ(core::queryValue(QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid DESC LIMIT 1"))
                      .toString(),
                  QString::fromUtf8(c.history));
        endAccess();
    }
}

TEST_F(SystemTechStationTest, ARefusalReachesTheDisplayAsTheScreensMessage)
{
    ASSERT_TRUE(connected());
    terminal.write(SystemTechPeer::fingerprint("000046"));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return station->window().lblMensagem()->text().contains(QStringLiteral("VENCID")); }));
    const QString shown = station->window().lblMensagem()->text();
    // The expected deny frame is built from whatever text the window shows, with three empty
    // fields, so the test follows the screen's message rather than a fixed string.
    const QString deny = SystemTechPeer::describe(turnstiles::systemtech::EnviaNegacao({shown, {}, {}, {}}));
    const QStringList frames = sentUntil(1, deny);
    EXPECT_TRUE(frames.contains(deny)) << deny.toStdString() << "\n" << frames.join(QLatin1Char('\n')).toStdString();
    // A refused person must get no release frame at all.
    EXPECT_TRUE(frames.filter(QStringLiteral("8C/3")).isEmpty());
}

// A member's fingerprint and an expired one's in one write: the second is refused while the
// first is decided, and its deny frame follows the first's release, as the terminal takes its
// answers in order.
TEST_F(SystemTechStationTest, TwoFingerprintsInOneWriteAreAnsweredInTheirOrder)
{
    ASSERT_TRUE(connected());
    // Both frames arrive in one write, separated by CRLF, so the station has to split them itself.
    terminal.write(SystemTechPeer::fingerprint("000045") + "\r\n" + SystemTechPeer::fingerprint("000046"));
    const QStringList frames = sentUntil(1, QStringLiteral("8D/1 ACESSO|NEGADO||"));
    const qsizetype release = frames.indexOf(QStringLiteral("8C/3 ANA SOUZA|ALUNO||"));
    EXPECT_GE(release, 0) << frames.join(QLatin1Char('\n')).toStdString();
    // The deny frame must come after Ana's release in the sent order.
    EXPECT_GT(frames.indexOf(QStringLiteral("8D/1 ACESSO|NEGADO||")), release)
        << frames.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SystemTechStationTest, TheToolbarsManualReleaseShowsAcessoLiberado)
{
    ASSERT_TRUE(connected());
    // Emitting the signal directly stands in for clicking toolbar button 1.
    emit station->window().fechaButtonClicked(1);
    EXPECT_TRUE(sentUntil(1, QStringLiteral("8C/3")).contains(QStringLiteral("8C/3 ACESSO|LIBERADO||")));
}

TEST_F(SystemTechStationTest, TheFaceToolbarEnrolsAFingerOnTheTerminal)
{
    ASSERT_TRUE(connected());
    // Every dialog is accepted without being shown, and an input dialog is given "123" as the
    // number to enrol.
    core::setModalAnswerer([](QDialog &dialog) {
        if (auto *prompt = qobject_cast<QInputDialog *>(&dialog))
            prompt->setTextValue(QStringLiteral("123"));
        return int(QDialog::Accepted);
    });
    station->window().faceButton(1)->trigger();
    // Enrolment is a handshake: the station sends one frame, and the terminal's echo of the same
    // code (written next) lets it send the following one.
    EXPECT_EQ(sentUntil(1, QStringLiteral("1A/0")), QStringList{QStringLiteral("1A/0")});
    terminal.write(SystemTechPeer::frame(0x1A));
    EXPECT_EQ(sentUntil(2, QStringLiteral("2F/0")), QStringList{QStringLiteral("2F/0")});
    terminal.write(SystemTechPeer::frame(0x2F));
    // The typed "123" goes out left-padded with zeros to ten digits, "0000000123".
    EXPECT_EQ(sentUntil(3, QStringLiteral("A7/0")), QStringList{QStringLiteral("A7/0 0000000123\\0")});
    EXPECT_EQ(station->window().lblMensagem()->text(), QStringLiteral("CADASTRAMENTO : 0000000123"));
}

TEST_F(SystemTechStationTest, TheUnloadClosesTheConnection)
{
    ASSERT_TRUE(connected());
    station->window().close();
    EXPECT_TRUE(terminal.waitForDisconnection());
    // Closing the window must leave the device Off and the program's exit code at 0.
    EXPECT_EQ(station->device(handoff::DeviceFamily::SystemTech)->state(), devices::Device::State::Off);
    EXPECT_EQ(demo.exitCode, 0);
}

// A day of acknowledgements: the hidden traffic box holds its newest lines, newest first.
TEST_F(SystemTechStationTest, TheTrafficBoxKeepsItsNewestLinesHoweverManyFramesCame)
{
    ASSERT_TRUE(connected());
    const qsizetype sent = terminal.received().size();
    QByteArray bytes;
    // Three times MaxLines frames, so the box would overflow three times over if it kept
    // everything.
    for (int i = 0; i < 3 * core::LogBox::MaxLines; ++i)
        bytes += DenyAcknowledged;
    // The tag after them is refused on the display once every frame before it was read.
    terminal.write(bytes + SystemTechPeer::tag("0000000042"));
    // The station only sends something once it has read through to the tag; up to 60 seconds is
    // allowed for the burst.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.received().size() > sent; }, 60000));

    // Each arrival line is the frame's bytes as text, whose line breaks start new lines.
    const auto arrival = [](const QByteArray &frame) {
        return (core::Clock::dateTimeText() + QStringLiteral(" & ") + core::fromWindows1252(frame))
            .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    };
    const QStringList tagLines = arrival(SystemTechPeer::tag("0000000042"));
    const QStringList acknowledgement = arrival(DenyAcknowledged);
    // The acknowledgement must fit on one line, or counting its occurrences below would be
    // meaningless.
    ASSERT_EQ(acknowledgement.size(), 1);
    const QStringList lines = station->window().rich(1)->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), core::LogBox::MaxLines);
    // Newest first: the tag's lines open the box, and with k tag lines the remaining MaxLines - k
    // lines are all acknowledgements.
    EXPECT_EQ(lines.mid(0, tagLines.size()), tagLines);
    EXPECT_EQ(lines.count(acknowledgement.first()), core::LogBox::MaxLines - tagLines.size());
}

} // namespace
