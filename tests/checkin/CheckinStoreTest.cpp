#include "checkin/CheckinStoreFixture.h"
#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/StationState.h"
#include "support/MariaDbServer.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using checkin::CheckinSQL;
using core::Screen;
using testing_support::MariaDbServer;

namespace {

using checkin_testing::CheckinStoreTest;

TEST_F(CheckinStoreTest, ConnectsAsksAndDisconnectsAgainAndAgain)
{
    sql({QStringLiteral("INSERT INTO chk_agend_x (chave, codaluno) VALUES (2, 7), (1, 7), (3, 8)")});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(store.ConectaCheckin(false)) << info().toStdString();
        EXPECT_TRUE(store.ExisteTabelaCheckin());
        const std::optional<CheckinSQL::Rows> rows = store.ConsultaCheckin(
            QStringLiteral("SELECT chave FROM chk_agend_x WHERE codaluno = ? ORDER BY chave"), {7});
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 2);
        store.DesconectaCheckin();
        store.DesconectaCheckin();
        // The rows are values: they outlive the connection.
        EXPECT_EQ(rows->at(1).value(QStringLiteral("chave")).toInt(), 2);
        EXPECT_TRUE(info().isEmpty()) << info().toStdString();
    }
    // Nothing runs on a closed connection; the table test says nothing about it.
    EXPECT_FALSE(store.ExisteTabelaCheckin());
    EXPECT_TRUE(info().isEmpty());
    EXPECT_FALSE(store.ConsultaCheckin(QStringLiteral("SELECT 1")));
    EXPECT_EQ(info(), QStringLiteral("CHECK-IN: conexão do check-in fechada"));
}

TEST_F(CheckinStoreTest, ConnectionFailuresShowTheirReasonButNeverThePassword)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case
    {
        const char *name;
        QString address;
        quint16 port;
        QStringList more;
        QString expected; // the start of LblInfoExtra
    };
    const Case cases[] = {
        {"no server configured",
         {},
         server.port,
         {},
         QStringLiteral("ERRO NA CONEXÃO CHECK-IN: 0 - servidor do check-in não configurado")},
        {"wrong password",
         QStringLiteral("127.0.0.1"),
         server.port,
         {QStringLiteral("Senha do check-in=Errada!9")},
         QStringLiteral("ERRO NA CONEXÃO CHECK-IN: 1045 - ")},
        {"password in the driver's message",
         QStringLiteral("127.0.0.1"),
         server.port,
         {QStringLiteral("Usuário do check-in=Segredo77"), QStringLiteral("Senha do check-in=Segredo77")},
         QStringLiteral("ERRO NA CONEXÃO CHECK-IN: 1045 - ")},
        {"closed port", QStringLiteral("127.0.0.1"), closedPort, {}, QStringLiteral("ERRO NA CONEXÃO CHECK-IN: ")},
        {"driver missing",
         QStringLiteral("127.0.0.1"),
         server.port,
         {QStringLiteral("Driver ODBC do check-in=/nao/existe/libnada.so")},
         QStringLiteral("ERRO NA CONEXÃO CHECK-IN: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.address, c.port, c.more);
        screen.labels.clear();
        EXPECT_FALSE(store.ConectaCheckin(true));
        EXPECT_TRUE(info().isEmpty()) << "silent";
        EXPECT_FALSE(store.ConectaCheckin(false));
        EXPECT_TRUE(info().startsWith(c.expected)) << info().toStdString();
        for (const QString &secret :
             {QStringLiteral("Errada!9"), QStringLiteral("Segredo77"), QStringLiteral("kopr59")})
            EXPECT_FALSE(info().contains(secret)) << info().toStdString();
        if (c.more.contains(QStringLiteral("Usuário do check-in=Segredo77"))) {
            EXPECT_TRUE(info().contains(QStringLiteral("'*********'"))) << info().toStdString();
        }
    }
}

TEST(CheckinServer, EveryValueStaysOneValueOfTheConnectionString)
{
    checkin::CheckinServer server{QStringLiteral("MariaDB Unicode"),
                                  QStringLiteral("db;PORT=1"),
                                  QStringLiteral("3306"),
                                  QStringLiteral("x}"),
                                  QStringLiteral("ana"),
                                  QStringLiteral("a}};UID=root")};
    EXPECT_EQ(server.connectionString(),
              QStringLiteral("DRIVER={MariaDB Unicode};SERVER={db;PORT=1};PORT={3306};DATABASE={x}}};UID={ana};"
                             "PWD={a}}}};UID=root}"));
    EXPECT_EQ(server.masked(QStringLiteral("senha a}};UID=root recusada")),
              QStringLiteral("senha ************ recusada"));
}

TEST(CheckinServer, KeysKeepTheirCaseAndMissingOnesTheirDefaults)
{
    testing_support::StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]")});
    const checkin::CheckinServer defaults = checkin::CheckinServer::read();
    EXPECT_EQ(QStringList({defaults.driver, defaults.server, defaults.port, defaults.database, defaults.user,
                           defaults.password}),
              QStringList({QStringLiteral("FreeTDS"), QString(), QStringLiteral("1433"),
                           QStringLiteral("quarbentolami"), QStringLiteral("trevallinor"), QStringLiteral("kopr59")}));
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Servidor do check-in=Checkin.Example"),
                     QStringLiteral("Usuário do check-in=Ana"), QStringLiteral("Senha do check-in=AbC d")});
    const checkin::CheckinServer written = checkin::CheckinServer::read();
    EXPECT_EQ(written.server, QStringLiteral("Checkin.Example"));
    EXPECT_EQ(written.user, QStringLiteral("Ana"));
    EXPECT_EQ(written.password, QStringLiteral("AbC d"));
}

TEST_F(CheckinStoreTest, SilentPeerIsGivenUpWithinTheBoundWhileTheWindowRuns)
{
    QTcpServer silent; // accepts and never speaks
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    configure(QStringLiteral("127.0.0.1"), silent.serverPort());
    CheckinSQL impatient(screen, nullptr, state, {2, 2, 300, 5000});
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
    clock.start(20);

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(impatient.ConectaCheckin(false));
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_GE(ticks, 5) << "the window kept running";
    EXPECT_EQ(info(), QStringLiteral("ERRO NA CONEXÃO CHECK-IN: 0 - o servidor do check-in não respondeu a tempo"));

    // The worker is still waiting for the peer: the next call fails at once.
    elapsed.restart();
    EXPECT_FALSE(impatient.ConectaCheckin(false));
    EXPECT_FALSE(impatient.ConsultaCheckin(QStringLiteral("SELECT 1")));
    impatient.DesconectaCheckin();
    EXPECT_LT(elapsed.elapsed(), 200);
    EXPECT_EQ(info(), QStringLiteral("CHECK-IN: o servidor do check-in ainda não respondeu à chamada anterior"));

    // Once the peer goes away the worker is free again, and a call reaches the closed port.
    silent.close();
    QElapsedTimer freed;
    freed.start();
    do {
        QTest::qWait(50);
        EXPECT_FALSE(impatient.ConectaCheckin(false));
    } while (info().contains(QStringLiteral("ainda não respondeu")) && freed.elapsed() < 3000);
    EXPECT_TRUE(info().startsWith(QStringLiteral("ERRO NA CONEXÃO CHECK-IN: 2"))) << info().toStdString();
}

TEST_F(CheckinStoreTest, GymStoreExistsOnlyWithItsCountedTableAndAUsableSuffix)
{
    ASSERT_TRUE(store.ConectaCheckin(false));
    EXPECT_TRUE(store.ExisteTabelaCheckin());
    for (const QString &suffix : {QStringLiteral("x where 1=1"), QStringLiteral("X"), QString(), QStringLiteral("x;"),
                                  QString(65, QLatin1Char('x'))}) {
        state.SufixoCheckin = suffix;
        EXPECT_FALSE(store.table(CheckinSQL::StoreTable)) << suffix.toStdString();
        EXPECT_FALSE(store.ExisteTabelaCheckin()) << suffix.toStdString();
    }
    state.SufixoCheckin = QStringLiteral("unidade_2");
    EXPECT_EQ(store.table(CheckinSQL::BookingsTable), QStringLiteral("chk_agend_unidade_2"));

    // The bookings table alone does not make a store: chk_ag_ is the one counted.
    state.SufixoCheckin = QStringLiteral("x");
    sql({QStringLiteral("DROP TABLE chk_ag_x")});
    EXPECT_FALSE(store.ExisteTabelaCheckin());
    EXPECT_TRUE(info().isEmpty()) << info().toStdString();
}

TEST_F(CheckinStoreTest, FailedQueriesAndStatementsShowTheStoresText)
{
    ASSERT_TRUE(store.ConectaCheckin(false));
    EXPECT_FALSE(store.ConsultaCheckin(QStringLiteral("SELECT * FROM nao_existe")));
    EXPECT_TRUE(info().startsWith(QStringLiteral("CHECK-IN: "))) << info().toStdString();
    EXPECT_TRUE(info().contains(QStringLiteral("nao_existe"))) << info().toStdString();
    screen.labels.clear();
    store.ExecutaCheckin(QStringLiteral("UPDATE outra_inexistente SET acesso = '1'"));
    EXPECT_TRUE(info().startsWith(QStringLiteral("CHECK-IN: "))) << info().toStdString();
    EXPECT_TRUE(info().contains(QStringLiteral("outra_inexistente"))) << info().toStdString();
}

TEST(CheckinSuffix, NamesTablesOnlyWithLowerLettersDigitsAndUnderscores)
{
    for (const auto &[suffix, usable] :
         {std::pair{QStringLiteral("unidade1"), true}, std::pair{QStringLiteral("a_b"), true},
          std::pair{QString(64, QLatin1Char('z')), true}, std::pair{QString(), false},
          std::pair{QStringLiteral("Unidade"), false}, std::pair{QStringLiteral("ü"), false},
          std::pair{QStringLiteral("x\n"), false}, std::pair{QStringLiteral("x y"), false}})
        EXPECT_EQ(CheckinSQL::suffixUsable(suffix), usable) << suffix.toStdString();
}

} // namespace
