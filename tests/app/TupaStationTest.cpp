#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "fakes/tupa/TupaPeer.h"
#include "support/DemoFolder.h"
#include "support/QStringPrinters.h"
#include "turnstiles/tupa/TupaDriver.h"
#include "turnstiles/tupa/TupaKeys.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

using turnstiles::TupaDriver;

namespace {

// The whole station on the demo folder with a Tupã turnstile through the component's
// stand-in and the real decision: Ana (member) has the card 45, Carla (plan expired beyond
// the grace) 46.
class TupaStationTest : public ::testing::Test
{
protected:
    TupaStationTest()
    {
        demo.set(turnstiles::key::TupaPassword.name(), QStringLiteral("730458"));
        demo.set(turnstiles::key::TupaLibrary.name(), fakes::TupaPeer::file());
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '45' WHERE Codigo = 1"));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '46' WHERE Codigo = 3"));
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
    }

    bool connected()
    {
        if (!station->start())
            return false;
        // The clock is fixed at 10:00 on the demo's built day before any request is decided, so
        // Carla's plan is past its grace on every run.
        core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
        devices::Device *tupa = station->device(handoff::DeviceFamily::Tupa);
        // A missing Tupa device returns false instead of being dereferenced.
        return tupa && QTest::qWaitFor([tupa] { return tupa->state() == devices::Device::State::Online; }, 5000);
    }

    // The component's answer to a request.
    QString answer(const QByteArray &number)
    {
        standIn.reset();
        standIn.request(number);
        if (!QTest::qWaitFor([this] { return !standIn.journal().isEmpty(); }, 5000))
            return {};
        const QStringList calls = standIn.journal();
        return calls.size() == 1 ? calls.first() : calls.join(QLatin1Char('|'));
    }

    // Only ends the release; unlike the other station tests, the clock is not moved on.
    void endAccess() { station->tick(Station::Timer::ReleaseTimeout); }

    testing_support::DemoFolder demo;
    fakes::TupaPeer standIn;
    std::unique_ptr<Station> station;
};

TEST_F(TupaStationTest, RequestsAreDecidedAndAnsweredOnce)
{
    ASSERT_TRUE(connected());
    const QString released = answer("45");
    EXPECT_TRUE(released.startsWith(QStringLiteral("RespondeSolicitacao(0, 3, 0, \"ANA"))) << released.toStdString();
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid DESC LIMIT 1")),
              QStringLiteral("ACESSO DE ALUNO"));
    endAccess();

    const QString denied = answer("46");
    EXPECT_TRUE(denied.startsWith(QStringLiteral("RespondeSolicitacao(0, 0, 0, \"CARLA"))) << denied.toStdString();
    // An unknown number is answered with the number itself and "Nao encontrado", and no name.
    EXPECT_EQ(answer("48"), QStringLiteral("RespondeSolicitacao(0, 0, 0, \"48\", \"Nao encontrado\", 5)"));
}

TEST_F(TupaStationTest, TheToolbarReleasesManuallyAndTheUnloadReleasesTheComponent)
{
    ASSERT_TRUE(connected());
    // Cleared so the journal holds only what the toolbar's release causes.
    standIn.reset();
    QAction *liberar = station->window().fechaButton(1);
    liberar->setEnabled(true);
    liberar->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !standIn.journal().isEmpty(); }, 5000));
    EXPECT_EQ(standIn.journal(),
              QStringList{QStringLiteral("LiberaManual(0, 3, \"ACESSO          \", \"LIBERADO        \", 5)")});
    EXPECT_TRUE(
        station->window().label(core::Screen::Label::InfoExtra).startsWith(QStringLiteral("Liberação manual tupã ")));

    station->window().close();
    // Closing the window must end with the component released as the last recorded call.
    EXPECT_EQ(standIn.journal().last(), QStringLiteral("ComunicadorLibera()"));
}

} // namespace
