/*
 * Checks how the station treats its check-in store at start-up: with a reachable store, check-in
 * turns on and a booked member's access is recorded; with an unreachable store or a bad suffix,
 * check-in stays off. The fixture creates a database for this process on the MariaDB server,
 * holding today's booking for member 1, and points the demo folder's settings and licence at it.
 * Every modal dialog is answered with 0. Each test calls start with a port, and most then run
 * anaAccess and read the history table and the booking's acesso column.
 */
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/ModalSeam.h"
#include "core/StationState.h"
#include "support/DemoFolder.h"
#include "support/MariaDbServer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using core::Screen;
using testing_support::MariaDbServer;

namespace {

// The demo station whose gym "x" keeps its check-in store in a database of its own on the
// tests' MariaDB server; Ana (PIN 000001), not marked for SMS contact here, has a booking of today
// at 10:05.
class CheckinStationTest : public ::testing::Test
{
protected:
    CheckinStationTest()
        : server(MariaDbServer::fixture())
        , database(QStringLiteral("chk_app_%1").arg(QCoreApplication::applicationPid()))
    {
        QString error;
        // Dropping first lets a run that follows an aborted one still create the database.
        EXPECT_TRUE(server.run(
            {QStringLiteral("DROP DATABASE IF EXISTS ") + database, QStringLiteral("CREATE DATABASE ") + database,
             QStringLiteral("CREATE TABLE %1.chk_ag_x (chave INT)").arg(database),
             QStringLiteral("CREATE TABLE %1.chk_agend_x (chave INT PRIMARY KEY, codaluno INT, "
                            "data DATETIME, Hora TIME, cancelado VARCHAR(1), acesso VARCHAR(1))")
                 .arg(database),
             QStringLiteral("INSERT INTO %1.chk_agend_x VALUES (1, 1, '%2 00:00:00', '10:05:00', '0', '0')")
                 .arg(database, core::Clock::today().toString(Qt::ISODate))},
            &error))
            << error.toStdString();
        demo.set(QStringLiteral("Servidor do check-in"), QStringLiteral("127.0.0.1"));
        demo.set(QStringLiteral("Driver ODBC do check-in"), MariaDbServer::odbcDriver());
        demo.set(QStringLiteral("Banco de dados do check-in"), database);
        // The station is expected to turn this into the suffix "x" of the tables chk_ag_x and
        // chk_agend_x, as the first test checks.
        demo.execute(QStringLiteral("UPDATE \"licença\" SET CheckIn = ' X '"));
        demo.execute(QStringLiteral("UPDATE alunos SET ContatoSMS = 0 WHERE Codigo = 1"));
        // Every modal dialog is answered at once with 0, so none blocks a test.
        core::setModalAnswerer([](QDialog &) { return 0; });
    }
    ~CheckinStationTest() override
    {
        core::setModalAnswerer({});
        // Teardown ignores the result.
        server.run({QStringLiteral("DROP DATABASE IF EXISTS ") + database});
    }

    bool start(quint16 port)
    {
        demo.set(QStringLiteral("Porta do check-in"), QString::number(port));
        // The station is built after the settings are written, so it reads them.
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
        // start returns true even when check-in stays off, as the second test shows.
        return station->start();
    }
    // Ana's PIN; the access ends as the release timer would end it.
    void anaAccess()
    {
        QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000001"));
        EXPECT_TRUE(station->timer(Station::Timer::ReleaseTimeout).isActive())
            << station->window().lblMensagem()->text().toStdString();
        // Ticking the release timer ends the access at once, without waiting.
        station->tick(Station::Timer::ReleaseTimeout);
    }
    int history(const QString &acao) const
    {
        // Counts member 1's history entries with the given action.
        return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = '1' AND \"ação\" = ?"),
                                {acao})
            .toInt();
    }
    QString infoExtra() const { return station->window().label(Screen::Label::InfoExtra); }

    testing_support::DemoFolder demo;
    MariaDbServer server;
    QString database;
    std::unique_ptr<Station> station;
};

TEST_F(CheckinStationTest, StoreTestedAtStartUpLetsABookedMemberInAndMarksTheBooking)
{
    ASSERT_TRUE(start(server.port));
    EXPECT_TRUE(station->stationState().CheckinAtivo) << infoExtra().toStdString();
    EXPECT_EQ(station->stationState().SufixoCheckin, QStringLiteral("x"));
    EXPECT_TRUE(infoExtra().startsWith(QStringLiteral("Check-in conectado {x} "))) << infoExtra().toStdString();

    anaAccess();
    EXPECT_EQ(history(QStringLiteral("ACESSO DE ALUNO POR CHECK-IN")), 1);
    EXPECT_EQ(
        server.value(QStringLiteral("SELECT acesso FROM %1.chk_agend_x WHERE chave = 1").arg(database)).toString(),
        QStringLiteral("1"));
}

TEST_F(CheckinStationTest, StoreThatDoesNotAnswerAtStartUpLeavesCheckinOff)
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port; closing the server leaves a port where nothing
    // listens.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    ASSERT_TRUE(start(port));
    EXPECT_FALSE(station->stationState().CheckinAtivo);
    EXPECT_TRUE(infoExtra().startsWith(QStringLiteral("ERRO NA CONEXÃO CHECK-IN: "))) << infoExtra().toStdString();
    EXPECT_FALSE(infoExtra().contains(QStringLiteral("kopr59")));

    // Ana is let in by her plan; the store is not asked.
    anaAccess();
    EXPECT_EQ(history(QStringLiteral("ACESSO DE ALUNO POR CHECK-IN")), 0);
    EXPECT_EQ(
        server.value(QStringLiteral("SELECT acesso FROM %1.chk_agend_x WHERE chave = 1").arg(database)).toString(),
        QStringLiteral("0"));
}

TEST_F(CheckinStationTest, SuffixThatCannotNameATableLeavesCheckinOff)
{
    // A suffix with spaces and SQL words must be refused, with exactly one error logged.
    demo.execute(QStringLiteral("UPDATE \"licença\" SET CheckIn = 'x where 1=1'"));
    ASSERT_TRUE(start(server.port));
    EXPECT_FALSE(station->stationState().CheckinAtivo);
    const QStringList log = demo.folder.errorLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.constFirst().contains(QStringLiteral("sufixo do check-in {x where 1=1}")))
        << log.constFirst().toStdString();
}

} // namespace
