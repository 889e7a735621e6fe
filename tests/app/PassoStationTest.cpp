#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "fakes/passo/PassoPeer.h"
#include "support/DemoFolder.h"
#include "support/QStringPrinters.h"
#include "turnstiles/passo/PassoDriver.h"
#include "turnstiles/passo/PassoKeys.h"

#include <QTest>
#include <gtest/gtest.h>

using turnstiles::PassoDriver;

namespace {

// The whole station on the demo folder with PASSO terminals through the library's stand-in
// and the real decision; the tick polls them. Ana (member) has the PIN 000001, Diego (barred)
// 000004.
class PassoStationTest : public ::testing::Test
{
protected:
    PassoStationTest()
    {
        demo.set(QStringLiteral("Utilizar catraca PASSO (SIM/NÃO)"), QStringLiteral("SIM"));
        demo.set(turnstiles::key::PassoLibrary.name(), fakes::PassoPeer::file());
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
    }

    // What terminal 0 was sent after the reading.
    QString answerTo(const QByteArray &reading)
    {
        standIn.reset();
        standIn.pushReading(0, reading);
        // The wait lasts up to 5 s for a SendToTerm; on timeout the empty string makes the
        // caller's startsWith checks fail with the text shown.
        if (!QTest::qWaitFor([this] { return standIn.count(QStringLiteral("SendToTerm")) > 0; }, 5000))
            return {};
        // Polling reads and communication errors are dropped, so only the calls sent remain, in
        // order, joined by '|'.
        const QStringList sent = standIn.journalWithout({QStringLiteral("ReadFromTerm"), QStringLiteral("CommError")});
        return sent.join(QLatin1Char('|'));
    }

    testing_support::DemoFolder demo;
    fakes::PassoPeer standIn;
    std::unique_ptr<Station> station;
};

TEST_F(PassoStationTest, ReadingsAreDecidedAndAnsweredAtTerminalZero)
{
    ASSERT_TRUE(station->start());
    // The clock is fixed at 10:00 on the demo folder's built day, so both readings are judged on a
    // known day and time.
    core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
    ASSERT_NE(station->device(handoff::DeviceFamily::Passo), nullptr);
    EXPECT_EQ(station->stationState().QtdeTerminaisPasso, 1);

    const QString released = answerTo("000001");
    EXPECT_TRUE(released.startsWith(QStringLiteral("SendToTerm(0, \"SANA"))) << released.toStdString();
    // The release timeout tick ends Ana's release before Diego's reading arrives.
    station->tick(Station::Timer::ReleaseTimeout);

    const QString denied = answerTo("000004");
    EXPECT_TRUE(denied.startsWith(QStringLiteral("SendToTerm(0, \"N"))) << denied.toStdString();
    // The barred PIN must not be shown on the status line.
    EXPECT_FALSE(station->window().label(core::Screen::Label::InfoExtra).contains(QStringLiteral("000004")));

    station->window().close();
    // Closing the window leaves EndCom as the last library call.
    EXPECT_EQ(standIn.journal().last(), QStringLiteral("EndCom()"));
}

TEST_F(PassoStationTest, APortNotFoundEndsTheStation)
{
    standIn.script("StartCom", 2);
    EXPECT_FALSE(station->start());
    ASSERT_FALSE(demo.boxes.isEmpty());
    EXPECT_EQ(demo.boxes.last().title, QStringLiteral("Controle de acesso PASSO"));
    EXPECT_TRUE(demo.boxes.last().text.endsWith(QStringLiteral("Porta não encontrada")))
        << demo.boxes.last().text.toStdString();
}

} // namespace
