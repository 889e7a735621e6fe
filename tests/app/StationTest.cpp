#include "app/Station.h"

#include "core/Database.h"
#include "core/StationState.h"
#include "support/DemoFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The whole station started on the demo folder: keys typed into the real window end in the
// database.
class StationTest : public ::testing::Test
{
protected:
    StationTest()
    {
        handoff::RealTimeBroadcast::Settings broadcast;
        broadcast.disabled = true;
        station = std::make_unique<Station>(broadcast, 0);
        station->window().show();
        started = station->start();
    }

    void type(const QString &keys) { QTest::keyClicks(station->window().txtSenha(), keys); }

    testing_support::DemoFolder demo;
    std::unique_ptr<Station> station;
    bool started = false;
};

TEST_F(StationTest, ATypedPinIsDecidedReleasedAndRecorded)
{
    ASSERT_TRUE(started);
    const int boxesBefore = int(demo.boxes.size());
    type(QStringLiteral("000101"));  // the staff user; the sixth digit decides

    QSqlQuery row = core::runQuery(QStringLiteral("SELECT \"ação\", \"usuário\", Data FROM \"HISTÓRICO\""));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("ACESSO"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("Fernanda Alves"));
    EXPECT_EQ(row.value(2).toString(), QStringLiteral("2026-03-10"));
    EXPECT_FALSE(row.next());
    EXPECT_EQ(demo.boxes.size(), boxesBefore);  // no error box on the way
    EXPECT_TRUE(station->releaseTimers().timer2().isActive());

    station->releaseTimers().timer2().stop();
    station->accessEnd().Timer2_Timer();
    EXPECT_EQ(station->window().txtSenha()->text(), QString());
    EXPECT_EQ(station->window().lblMensagem()->text(), QString());
}

TEST_F(StationTest, AnUnknownPinIsDeniedWithoutAHistoryRowAndStaysMasked)
{
    ASSERT_TRUE(started);
    type(QStringLiteral("987"));
    QTest::keyClick(station->window().txtSenha(), Qt::Key_Return);

    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt(), 0);
    const QString message = station->window().lblMensagem()->text();
    EXPECT_TRUE(message.contains(QStringLiteral("*87"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("987"))) << message.toStdString();
}

TEST(StationBeforeStartUp, AnIdentificationIsRefusedUntilTheStationIsReady)
{
    testing_support::DemoFolder demo;
    Station station;
    station.pinBox().handOver(QStringLiteral("000101"));
    EXPECT_EQ(station.window().txtSenha()->text(), QString());
    EXPECT_FALSE(station.decision().running());
    EXPECT_FALSE(core::Database::isOpen());
}

} // namespace
