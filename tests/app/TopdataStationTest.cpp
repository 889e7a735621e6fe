#include "app/Station.h"

#include "fakes/topdata/EasyInnerScript.h"
#include "support/DemoFolder.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The station on the demo folder with a Topdata Inner, through the library's stand-in.
class TopdataStationTest : public ::testing::Test
{
protected:
    TopdataStationTest()
    {
        demo.set(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)"), QStringLiteral("sim"));
        demo.set(QStringLiteral("Sentido de liberação (H/AH/BI)"), QStringLiteral("BI"));
        demo.set(QStringLiteral("Arquivo da biblioteca EasyInner"), fakes::EasyInnerScript::file());
        handoff::RealTimeBroadcast::Settings broadcast;
        broadcast.disabled = true;
        station = std::make_unique<Station>(broadcast, 0);
        station->window().show();
    }

    QString infoExtra() { return station->window().label(core::Screen::Label::InfoExtra); }

    testing_support::DemoFolder demo;
    fakes::EasyInnerScript standIn;
    std::unique_ptr<Station> station;
};

TEST_F(TopdataStationTest, TheFirstTickSetsTheInnerUpAndTheUnloadClosesItsPort)
{
    ASSERT_TRUE(station->start());
    ASSERT_NE(station->devices().topdata, nullptr);
    EXPECT_EQ(station->devices().topdata->currentInnerNumber(), 1);
    EXPECT_TRUE(standIn.journal().isEmpty());

    station->deviceStartup().Timer1_Timer();
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("ReceberRelogio")) > 0; }, 5000));
    EXPECT_TRUE(infoExtra().startsWith(QStringLiteral("Inner 1 "))) << infoExtra().toStdString();
    EXPECT_TRUE(station->window().findChild<QWidget *>(QStringLiteral("Command1"))->isHidden());

    station->lifecycle().Form_Unload();
    EXPECT_EQ(demo.exitCode, 0);
    const QStringList calls = standIn.journal();
    EXPECT_EQ(calls.count(QStringLiteral("FecharPortaComunicacao()")), 2);  // the set-up's and the unload's
    EXPECT_EQ(calls.last(), QStringLiteral("FecharPortaComunicacao()"));
}

} // namespace
