#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "fakes/tecnibra/TecnibraPeer.h"
#include "support/DemoFolder.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"
#include "turnstiles/tecnibra/TecnibraKeys.h"

#include <QTest>
#include <gtest/gtest.h>

using fakes::TecnibraPeer;

namespace {

// The whole station on the demo folder with a Tecnibra controller at the door: Ana (member)
// has the card 000045, Carla (plan expired beyond the grace) 000046.
class TecnibraStationTest : public ::testing::Test
{
protected:
    TecnibraStationTest()
    {
        demo.set(turnstiles::key::TecnibraAddress.name(), QStringLiteral("127.0.0.1"));
        demo.set(turnstiles::key::TecnibraPort.name(), QString::number(controller.port()));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '45' WHERE Codigo = 1"));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '46' WHERE Codigo = 3"));
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
        started = station->start();
        const QDate built = testing_support::DemoFolder::builtDay();
        core::Clock::setFixed(QDateTime(built, QTime(10, 0)));
    }

    bool connected() { return started && controller.waitForConnections(1) && controller.waitForLines(1); }

    // The controller's answer to a card.
    QByteArray answer(const QByteArray &card)
    {
        const qsizetype before = controller.lines().size();
        controller.send("01;" + card + ";I;05\r");
        return controller.waitForLines(before + 1) ? controller.lines().value(before) : QByteArray();
    }

    testing_support::DemoFolder demo;
    TecnibraPeer controller;
    std::unique_ptr<Station> station;
    bool started = false;
};

TEST_F(TecnibraStationTest, CardsAreDecidedAndAnsweredByTheController)
{
    ASSERT_TRUE(connected());
    EXPECT_EQ(answer("000045"), QByteArray("01;02;I;05;     ACESSO     ;    LIBERADO    ;"));
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid DESC LIMIT 1")),
              QStringLiteral("ACESSO DE ALUNO"));
    station->tick(Station::Timer::ReleaseTimeout);
    core::Clock::advance(60);

    EXPECT_EQ(answer("000046"), QByteArray("01;04;05;ACESSO          ;NEGADO          ;"));
    EXPECT_EQ(answer("000048"), QByteArray("01;03;03; CARTAO NAO  ;LOCALIZA ;"));
    EXPECT_EQ(controller.lines().size(), 4);
}

// A member's card and an expired one in one write: the second is refused while the first is
// decided, and its deny line follows the first's release, as the controller matches answers by
// their order.
TEST_F(TecnibraStationTest, TwoCardsInOneWriteAreAnsweredInTheirOrder)
{
    ASSERT_TRUE(connected());
    controller.send("01;000045;I;05\r01;000046;I;05\r");
    ASSERT_TRUE(controller.waitForLines(3));
    QTest::qWait(50);
    EXPECT_EQ(controller.lines().mid(1), (QList<QByteArray>{"01;02;I;05;     ACESSO     ;    LIBERADO    ;",
                                                            "01;04;05;ACESSO          ;NEGADO          ;"}));
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt(), 1);
}

} // namespace
