#include "app/Station.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/StationState.h"
#include "handoff/HistoryJournal.h"
#include "support/DemoFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

handoff::RealTimeBroadcast::Settings noBroadcast()
{
    handoff::RealTimeBroadcast::Settings broadcast;
    broadcast.disabled = true;
    return broadcast;
}

TEST(StationStartUp, AHistoryJournalLeftByAKilledRunIsWrittenOnce)
{
    testing_support::DemoFolder demo;
    const QString dataFolder = QFileInfo(demo.databaseFile()).absolutePath();
    handoff::HistoryJournal(dataFolder).add({{}, QStringLiteral("7"), {}, core::Clock::now().addSecs(-60),
                                             QStringLiteral("ACESSO DE ALUNO")},
                                            true);

    Station station(noBroadcast(), 0);
    ASSERT_TRUE(station.start());
    EXPECT_FALSE(QFile::exists(QDir(dataFolder).filePath(handoff::HistoryJournal::fileName())));
    ASSERT_TRUE(station.timerHistorico().isActive());
    QMetaObject::invokeMethod(&station.timerHistorico(), "timeout");

    QSqlQuery rows = core::runQuery(QStringLiteral("SELECT Aluno, Hora, \"ação\" FROM \"HISTÓRICO\""));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString() + rows.value(1).toString(), QStringLiteral("709:59:00"));
    EXPECT_FALSE(rows.next());
}

TEST(StationStartUp, SerialReleaseCountsThatReleaseNothingOrFloodTheLineEndTheStation)
{
    const struct
    {
        const char *port;
        const char *count;
    } cases[] = {{"Y", ""}, {"Y", "65"}, {"3", "2147483647"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.count);
        testing_support::DemoFolder demo;
        demo.set(QStringLiteral("Porta de Leitura da Catraca"), QString::fromLatin1(c.port));
        demo.set(QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)"), QString::fromLatin1(c.count));
        Station station(noBroadcast(), 0);

        EXPECT_FALSE(station.start());
        ASSERT_FALSE(demo.boxes.isEmpty());
        EXPECT_EQ(demo.boxes.last().title, QStringLiteral("Acesso"));
        EXPECT_EQ(demo.boxes.last().text, QStringLiteral("ERRO: Defina o tempo para acionamento Y"));
        EXPECT_EQ(demo.exitCode, 1);
    }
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
