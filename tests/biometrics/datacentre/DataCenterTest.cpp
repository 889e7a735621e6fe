/*
 * Runs the data-centre client against the fixture's scratch MariaDB and checks connecting, table
 * probes, log writes, card lookups and TLS. The client reaches the server either directly or
 * through a TCP relay that can cut, drop or restore the stream. Each test builds a DataCenter from
 * the station state and the short bounds, connects with an account, then calls the method under
 * test. Failures surface as boxes recorded by the fixture's modal answerer or as lines in the
 * station's error log. Log rows are written after the call returns, so tests poll the tables with
 * qWaitFor before comparing.
 */
#include "DataCenterFixture.h"

#include "support/QStringPrinters.h"
#include "support/TcpRelay.h"

#include "core/Clock.h"
#include "core/ModalSeam.h"
#include "core/window/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using biometrics::DataCenter;
using datacentre_testing::DataCenterTest;
using datacentre_testing::shortBounds;

TEST_F(DataCenterTest, ConnectsAndConnectsAgainWhenOpen)
{
    createTables();
    DataCenter dataCenter(state, shortBounds());
    EXPECT_TRUE(dataCenter.ConectaDataCenter(account()));
    // A second connect while the first connection is open still succeeds and shows no box.
    EXPECT_TRUE(dataCenter.ConectaDataCenter(account()));
    EXPECT_TRUE(dataCenter.ExisteTabelaDigitais());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DataCenterTest, AWrongPasswordShowsTheNumberAndTextButNeverThePassword)
{
    core::DataCenterAccount wrong = account();
    wrong.SenhaDataCenter = QStringLiteral("nao-e-esta-9");
    DataCenter dataCenter(state, shortBounds());
    EXPECT_FALSE(dataCenter.ConectaDataCenter(wrong));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, DataCenter::Title);
    // 1045 is the server's access-denied error; the box carries its number and text, while neither
    // the box nor the error log may hold the password.
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Falha na conexão ao DataCenter : 1045 - ")))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains(wrong.SenhaDataCenter));
    EXPECT_FALSE(folder.errorLog().join(QLatin1Char('\n')).contains(wrong.SenhaDataCenter));
}

TEST_F(DataCenterTest, ADeadServerGivesUpWithinTheBoundWhileTheWindowRuns)
{
    // silent accepts a connection but never sends the server greeting, so the client waits;
    // closed's port is freed at once, so a connect to it is refused.
    QTcpServer silent; // accepts and never speaks
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    for (const quint16 port : {silent.serverPort(), closedPort}) {
        SCOPED_TRACE(port);
        // Only the silent server makes the client wait, so ticks are checked for it alone; a
        // refused connect may end before the first 20 ms tick.
        const bool waits = port == silent.serverPort();
        boxes.clear();
        core::DataCenterAccount dead = account();
        dead.ServidorDataCenter = QStringLiteral("127.0.0.1:%1").arg(port);
        DataCenter dataCenter(state, shortBounds());
        int ticks = 0;
        QTimer ui;
        QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
        ui.start(20);
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(dataCenter.ConectaDataCenter(dead));
        // With the short bounds the cap is 2500 ms plus a second of slack, 3500 ms in all.
        EXPECT_LT(took.elapsed(), shortBounds().connectWaitMs + 1000);
        if (waits) {
            EXPECT_GT(ticks, 0);
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Falha na conexão ao DataCenter : ")))
            << boxes[0].text.toStdString();
    }
}

// The start-up goes on while the box of a data centre away stays up for whoever reads it.
TEST_F(DataCenterTest, TheBoxOfADataCentreAwayHoldsNothing)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    core::DataCenterAccount away = account();
    away.ServidorDataCenter = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // Unhooks the fixture's answerer so a real box appears.
    core::setModalAnswerer({});
    bool closedByTheTest = false;
    QTimer closer;
    // If the box ran modally, the connect would be stuck in its loop; the timer then closes it
    // after a second and records that it had to.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            closedByTheTest = true;
            modal->close();
        }
    });
    closer.start(1000);

    DataCenter dataCenter(state, shortBounds());
    EXPECT_FALSE(dataCenter.ConectaDataCenter(away));
    EXPECT_FALSE(closedByTheTest) << "the box held the connection's caller";
    core::FormMsgBox *shown = nullptr;
    // The box is still up after the connect returned, so it is looked for among the top-level
    // windows.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<core::FormMsgBox *>(window); box && box->isVisible())
            shown = box;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->findChild<QLabel *>(QStringLiteral("LblTexto"))
                    ->text()
                    .startsWith(QStringLiteral("Falha na conexão ao DataCenter : ")));
    const QPointer<core::FormMsgBox> box(shown);
    // The first toolbar action closes the box; the guarded pointer turns null once the box is
    // deleted, which the test waits two seconds for.
    box->findChild<QToolBar *>(QStringLiteral("ToolbarVs3"))->actions().at(0)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 2000)) << "closed, it goes";
}

TEST_F(DataCenterTest, AMissingDriverGivesTheConnectorText)
{
    // A driver name the Qt SQL plugins do not provide makes the connect fail with the connector
    // text rather than a server error.
    DataCenter dataCenter(state, shortBounds(), QStringLiteral("QSEMDRIVER"));
    EXPECT_FALSE(dataCenter.ConectaDataCenter(account()));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, DataCenter::Title);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Erro: falha na conexão ao DataCenter.\r\n"
                                            "Não foi encontrado o recurso 'MySql Connector ODBC 3.51'."));
}

TEST_F(DataCenterTest, TheTableAndColumnProbes)
{
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    // Each probe asks the server anew: a table and a column created on another connection are seen
    // at once.
    EXPECT_FALSE(dataCenter.ExisteTabelaDigitais());
    EXPECT_FALSE(dataCenter.ExisteColunaSenhaDigitais());

    createTables(false);
    EXPECT_TRUE(dataCenter.ExisteTabelaDigitais());
    EXPECT_FALSE(dataCenter.ExisteColunaSenhaDigitais());

    remote.exec(QStringLiteral("ALTER TABLE grupo_digitais ADD COLUMN senha VARCHAR(20)"));
    EXPECT_TRUE(dataCenter.ExisteColunaSenhaDigitais());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DataCenterTest, APrefixThatCannotNameATableTurnsTheIntegrationOff)
{
    createTables();
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    // The prefixes are empty, have a statement appended, hold a non-ASCII letter, or run to 65
    // characters, past the 64 a MySQL name may have. Each one is refused, and the error log names
    // an invalid database name.
    for (const QString &prefixo : {QString(), QStringLiteral("grupo_digitais; drop table x"), QStringLiteral("ação"),
                                   QString(65, QLatin1Char('a'))}) {
        state.PrefixoDataCenter = prefixo;
        EXPECT_FALSE(dataCenter.ExisteTabelaDigitais()) << prefixo.toStdString();
    }
    ASSERT_FALSE(folder.errorLog().isEmpty());
    EXPECT_TRUE(folder.errorLog().first().contains(QStringLiteral("nome de banco de dados inválido")));
    EXPECT_TRUE(DataCenter::prefixoValido(QStringLiteral("rede_2")));
}

TEST_F(DataCenterTest, LogRowsCarryTheStationsMinuteAndBoundValues)
{
    createTables();
    // The clock at 07:05:42 shows that data_hora keeps the minute and drops the seconds, giving
    // 07:05.
    core::Clock::setFixed(QDateTime(QDate(2025, 2, 3), QTime(7, 5, 42)));
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    // The apostrophes in the action and in P'2 arrive unchanged, which shows the values are bound
    // rather than pasted into the SQL.
    const QString acao = QStringLiteral("ACESSO LIB - D'ÁVILA");
    EXPECT_TRUE(dataCenter.GravaLogIntegracaoAluno(QStringLiteral("S1"), 123, acao));
    EXPECT_TRUE(dataCenter.GravaLogIntegracaoPersonal(QStringLiteral("P'2"), 7, acao));
    QStringList alunos, personais;
    // The writes return before their rows exist, so both tables are polled.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            alunos = rows(QStringLiteral("SELECT * FROM grupo_log"));
            personais = rows(QStringLiteral("SELECT * FROM grupo_perlog"));
            return !alunos.isEmpty() && !personais.isEmpty();
        },
        5000));
    EXPECT_EQ(alunos, QStringList{QStringLiteral("S1|123|03-02-2025 07:05|ACESSO LIB - D'ÁVILA")});
    EXPECT_EQ(personais, QStringList{QStringLiteral("P'2|7|03-02-2025 07:05|ACESSO LIB - D'ÁVILA")});
}

TEST_F(DataCenterTest, AConnectionLostWhileIdleIsOpenedAgainForTheNextStatement)
{
    createTables();
    addMember(QStringLiteral("NORTE"), 42, QStringLiteral("ANA"), QStringLiteral("1234"), "t", QDate(2026, 5, 1),
              QStringLiteral("777"));
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    // Lists the server sessions on the scratch database under the account's user, that is, the
    // station's.
    const auto stationSessions = [&] {
        QSqlQuery ids(remote.connection());
        EXPECT_TRUE(
            ids.exec(QStringLiteral("SELECT id FROM information_schema.processlist WHERE db = '%1' AND user = '%2'")
                         .arg(remote.name(), testing_support::MariaDbServer::User)));
        QList<qlonglong> found;
        while (ids.next())
            found.append(ids.value(0).toLongLong());
        return found;
    };
    // KILL only marks a session: it is gone once the server has ended it.
    const auto cutTheStation = [&] {
        for (const qlonglong id : stationSessions())
            remote.exec(QStringLiteral("KILL %1").arg(id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return stationSessions().isEmpty(); }, 5000));
    };
    const int errorsBefore = folder.errorLog().size();

    // Each cut happens while idle: the write, and later the lookup, each find the connection gone
    // and open a new one, with no box and no error-log line.
    cutTheStation();
    EXPECT_TRUE(dataCenter.GravaLogIntegracaoAluno(QStringLiteral("S1"), 1, QStringLiteral("ACESSO LIB - X")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rows(QStringLiteral("SELECT codaluno FROM grupo_log")).size() == 1; }, 5000));
    cutTheStation();
    const auto found = dataCenter.digitaisPorControle(777);
    ASSERT_TRUE(found && found->size() == 1);
    EXPECT_EQ(found->at(0).codaluno, QStringLiteral("42"));

    // The write reached the table exactly once.
    EXPECT_EQ(rows(QStringLiteral("SELECT codaluno FROM grupo_log")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(folder.errorLog().size(), errorsBefore);
    EXPECT_TRUE(boxes.isEmpty());
}

// A card's lookup is cut on its way while the PIN column's probe is still held on the same
// connection, and the login opened in its place loses its SET NAMES: the held probe meets a closed
// connection, never a client the failed login freed, and the next lookup is answered on a new one.
TEST_F(DataCenterTest, AStatementHeldWhileItsConnectionIsReplacedTouchesNoFreedClient)
{
    createTables();
    addMember(QStringLiteral("NORTE"), 42, QStringLiteral("ANA"), QStringLiteral("1234"), "t", QDate(2026, 5, 1),
              QStringLiteral("777"));
    testing_support::TcpRelay relay(remote.server().port);
    ASSERT_TRUE(relay.listening());
    core::DataCenterAccount relayed = account();
    relayed.ServidorDataCenter = relay.hostAndPort();
    DataCenter::Bounds bounds = shortBounds();
    // A one-second read limit finds the cut quickly, and the long query wait keeps the call from
    // giving up before then.
    bounds.readSeconds = 1; // a cut is found within a second
    bounds.queryWaitMs = 15000;
    DataCenter dataCenter(state, bounds);
    ASSERT_TRUE(dataCenter.ConectaDataCenter(relayed));

    // The relay cuts the stream when it sees the lookup's WHERE controle, and again at the SET
    // NAMES of the login that replaces the connection.
    relay.cutAt(QList<QByteArray>{QByteArrayLiteral("WHERE controle"), QByteArrayLiteral("SET NAMES")});
    // That lookup fails with one box; the next call opens a working connection and returns the row
    // with its PIN, with no further box.
    EXPECT_FALSE(dataCenter.digitaisPorControle(777));
    ASSERT_EQ(boxes.size(), 1);

    const auto found = dataCenter.digitaisPorControle(777);
    ASSERT_TRUE(found && found->size() == 1);
    EXPECT_EQ(found->at(0).codaluno, QStringLiteral("42"));
    EXPECT_EQ(found->at(0).senha, QStringLiteral("1234"));
    EXPECT_EQ(boxes.size(), 1);
}

// A query held while a statement finds the connection lost meets no client again: its connection
// is closed, and the one opened for the statement is another, never the same one opened in place.
TEST_F(DataCenterTest, AQueryHeldOverItsConnectionsReplacementMeetsNeitherClient)
{
    // Reads the native client pointer the driver exposes through handle(); null means the query's
    // driver has no client left.
    const auto clientOf = [](const QSqlQuery &query) -> const void * {
        const QSqlDriver *driver = query.driver();
        const QVariant handle = driver ? driver->handle() : QVariant();
        return handle.isValid() ? *static_cast<const void *const *>(handle.constData()) : nullptr;
    };
    const core::DatabaseServer server = testing_support::MariaDbServer::account(remote.server().port, remote.name());
    QString refused;
    const std::optional<core::MysqlRoute> route = server.route(&refused, 1, 1);
    ASSERT_TRUE(route) << refused.toStdString();
    biometrics::DataCenterLink link(QStringLiteral("datacenter-held"));
    const auto closed = qScopeGuard([&] { link.close(); });
    // connect and run return a false result on success, hence the ASSERT_FALSE checks on each.
    ASSERT_FALSE(link.connect({QStringLiteral("QMYSQL"), *route, server.user, server.password, server.database}));

    QSqlQuery held(link.connection());
    ASSERT_FALSE(link.run(held, QStringLiteral("SELECT CONNECTION_ID()")));
    ASSERT_TRUE(held.next());
    // The server's id for this session, used to kill exactly this session.
    const qlonglong session = held.value(0).toLongLong();
    const void *firstClient = clientOf(held);
    ASSERT_NE(firstClient, nullptr);
    remote.exec(QStringLiteral("KILL %1").arg(session));
    // KILL only marks a session: it is gone once the server has ended it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QSqlQuery ids(remote.connection());
            return ids.exec(QStringLiteral("SELECT id FROM information_schema.processlist WHERE id = %1").arg(session))
                   && !ids.next();
        },
        5000))
        << "the server never ended the session";

    // A fresh query's run finds the session dead and opens another connection, with a new id and a
    // live client, while the held query's client is gone.
    QSqlQuery next(link.connection());
    ASSERT_FALSE(link.run(next, QStringLiteral("SELECT CONNECTION_ID()"))) << "no new connection for the statement";
    ASSERT_TRUE(next.next());
    EXPECT_NE(next.value(0).toLongLong(), session);
    EXPECT_NE(clientOf(next), nullptr);
    EXPECT_EQ(clientOf(held), nullptr) << "the held query reaches the client of the connection opened after it";
}

TEST_F(DataCenterTest, WhileTheServerIsAwayAWriteIsLoggedAndOnceBackTheServerIsUsedAgain)
{
    createTables();
    testing_support::TcpRelay relay(remote.server().port);
    ASSERT_TRUE(relay.listening());
    core::DataCenterAccount relayed = account();
    relayed.ServidorDataCenter = relay.hostAndPort();
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(relayed));
    // The codes written to grupo_log, in order.
    const auto written = [&] { return rows(QStringLiteral("SELECT codaluno FROM grupo_log ORDER BY codaluno")); };
    EXPECT_TRUE(dataCenter.GravaLogIntegracaoAluno(QStringLiteral("S1"), 1, QStringLiteral("ACESSO LIB - X")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return written().size() == 1; }, 5000));
    // The probe's answer comes after the write's: nothing is under way when the server goes.
    ASSERT_TRUE(dataCenter.ExisteTabelaDigitais());

    // While the server is away the write still returns true; its failure lands as one error-log
    // line ending with the method's name, and no box is shown.
    relay.goAway();
    const int errorsBefore = folder.errorLog().size();
    EXPECT_TRUE(dataCenter.GravaLogIntegracaoAluno(QStringLiteral("S1"), 2, QStringLiteral("ACESSO LIB - X")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return folder.errorLog().size() == errorsBefore + 1; }, 5000));
    EXPECT_TRUE(folder.errorLog().last().endsWith(QStringLiteral(":: GravaLogIntegracaoAluno")));
    EXPECT_TRUE(boxes.isEmpty());

    ASSERT_TRUE(relay.comeBack());
    EXPECT_TRUE(dataCenter.GravaLogIntegracaoAluno(QStringLiteral("S1"), 3, QStringLiteral("ACESSO LIB - X")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return written().size() == 2; }, 5000));
    // Code 2 was written while the server was away and is not sent again, so only 1 and 3 reach
    // the table.
    EXPECT_EQ(written(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(folder.errorLog().size(), errorsBefore + 1);
}

TEST_F(DataCenterTest, AUnitNameWithAnApostropheCountsTheOtherUnits)
{
    createTables();
    state.NomeUnidade = QStringLiteral("D'ÁVILA");
    // This member's unit differs from the station's only in case, so only NORTE counts as another
    // unit, giving 1.
    addMember(QStringLiteral("d'ávila"), 1, QStringLiteral("PRÓPRIO"));
    addMember(QStringLiteral("NORTE"), 2, QStringLiteral("OUTRO"));
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    EXPECT_EQ(dataCenter.contaOutrasUnidades(DataCenter::Kind::Alunos), 1);
}

TEST_F(DataCenterTest, ACardIsLookedUpByItsWholeNumberAndAFailureShowsOneBox)
{
    createTables();
    addMember(QStringLiteral("NORTE"), 42, QStringLiteral("ANA"), QStringLiteral("1234"), "t", QDate(2026, 5, 1),
              QStringLiteral("1234567890"));
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    const auto found = dataCenter.digitaisPorControle(1234567890);
    ASSERT_TRUE(found && found->size() == 1);
    EXPECT_EQ(found->at(0).codaluno, QStringLiteral("42"));
    EXPECT_EQ(found->at(0).Nome, QStringLiteral("ANA"));
    EXPECT_EQ(found->at(0).vcto, QDate(2026, 5, 1));
    EXPECT_EQ(found->at(0).nome_sede, QStringLiteral("NORTE"));
    EXPECT_EQ(found->at(0).senha, QStringLiteral("1234"));
    // 567890 is the tail of the stored number and finds nothing: the match is on the whole number.
    EXPECT_TRUE(dataCenter.digitaisPorControle(567890)->isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    // With the table gone the lookup returns nothing, and one box shows the server's 1146 error
    // for a missing table.
    remote.exec(QStringLiteral("DROP TABLE grupo_digitais"));
    EXPECT_FALSE(dataCenter.digitaisPorControle(1234567890));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Erro de operação"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("1146 - "))) << boxes[0].text.toStdString();
}

TEST_F(DataCenterTest, ACardIsFoundInATableWithoutThePinColumn)
{
    createTables(false);
    addMember(QStringLiteral("NORTE"), 42, QStringLiteral("ANA"), {}, "t", QDate(2026, 5, 1),
              QStringLiteral("1234567890"));
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    // The missing senha column leaves the PIN empty and logs no error.
    const int errorsBefore = folder.errorLog().size();

    const auto found = dataCenter.digitaisPorControle(1234567890);
    ASSERT_TRUE(found && found->size() == 1);
    EXPECT_EQ(found->at(0).codaluno, QStringLiteral("42"));
    EXPECT_EQ(found->at(0).Nome, QStringLiteral("ANA"));
    EXPECT_EQ(found->at(0).nome_sede, QStringLiteral("NORTE"));
    EXPECT_TRUE(found->at(0).senha.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(folder.errorLog().size(), errorsBefore);
}

class DataCenterTls : public DataCenterTest
{
protected:
    DataCenterTls()
    {
        // An account that the server lets in over TLS only.
        remote.exec(
            QStringLiteral("CREATE USER IF NOT EXISTS 'cifrado'@'127.0.0.1' IDENTIFIED BY 'cifra-5' REQUIRE SSL"));
        remote.exec(QStringLiteral("GRANT ALL ON *.* TO 'cifrado'@'127.0.0.1'"));
    }
    core::DataCenterAccount tlsAccount() const
    {
        core::DataCenterAccount tls = account();
        tls.UsuarioDataCenter = QStringLiteral("cifrado");
        tls.SenhaDataCenter = QStringLiteral("cifra-5");
        return tls;
    }
};

TEST_F(DataCenterTls, TheRightCaConnectsOverTls)
{
    DataCenter dataCenter(state, shortBounds());
    EXPECT_TRUE(dataCenter.ConectaDataCenter(tlsAccount(), remote.server().caFile));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DataCenterTls, AServerThatCannotProveItselfIsRefused)
{
    DataCenter dataCenter(state, shortBounds());
    // A CA that did not sign the server's certificate, and then a file that does not exist, each
    // fail with a box of their own; the second box names the CA certificate.
    EXPECT_FALSE(dataCenter.ConectaDataCenter(account(), remote.server().otherCaFile));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(dataCenter.ConectaDataCenter(account(), folder.file(QStringLiteral("sem-arquivo.pem"))));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("certificado CA"))) << boxes[1].text.toStdString();
}

TEST_F(DataCenterTls, WithoutACaTheConnectionIsPlain)
{
    DataCenter dataCenter(state, shortBounds());
    // With no CA file the link is plain: the usual account connects and the TLS-only account is
    // refused.
    EXPECT_TRUE(dataCenter.ConectaDataCenter(account()));
    EXPECT_FALSE(dataCenter.ConectaDataCenter(tlsAccount()));
}

} // namespace

namespace {

TEST_F(DataCenterTest, AfterTheStopNothingWaitsForTheServer)
{
    createTables();
    biometrics::DataCenter dataCenter(state, datacentre_testing::shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    // After stop, probes and writes return false at once, well within a second, instead of waiting
    // on the server.
    dataCenter.stop();
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(dataCenter.ExisteTabelaDigitais());
    EXPECT_FALSE(dataCenter.GravaLogIntegracaoAluno(QStringLiteral("S1"), 1, QStringLiteral("ACESSO LIB - X")));
    EXPECT_LT(took.elapsed(), 1000);
}

} // namespace
