#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "core/ModalSeam.h"
#include "core/StationState.h"
#include "core/database/Database.h"
#include "core/database/DatabaseServer.h"
#include "core/files/DiskSync.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "handoff/HistoryJournal.h"
#include "handoff/MemberWindowForm.h"
#include "support/DemoFolder.h"
#include "support/FileGone.h"
#include "support/PseudoTerminal.h"
#include "support/TcpRelay.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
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
        station = std::make_unique<Station>(noBroadcast(), 0);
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
    type(QStringLiteral("000101")); // the staff user; the sixth digit decides

    QSqlQuery row = core::runQuery(QStringLiteral("SELECT \"ação\", \"usuário\", Data FROM \"HISTÓRICO\""));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("ACESSO"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("Fernanda Alves"));
    EXPECT_EQ(row.value(2).toString(), QStringLiteral("2026-03-10"));
    EXPECT_FALSE(row.next());
    EXPECT_EQ(demo.boxes.size(), boxesBefore); // no error box on the way
    EXPECT_TRUE(station->timer(Station::Timer::ReleaseTimeout).isActive());

    station->tick(Station::Timer::ReleaseTimeout);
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

// The refused PIN's sixth digit starts the decision; the Enter typed after it is pressed and
// released while the decision shows its first message. Neither hands the PIN over again: the
// refusal is written once.
TEST_F(StationTest, AnEnterTypedDuringTheDecisionOfASixDigitPinRecordsOneRefusal)
{
    ASSERT_TRUE(started);
    core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
    QLineEdit *box = station->window().txtSenha();
    type(QStringLiteral("00000"));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    type(QStringLiteral("3")); // beyond the grace
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents(); // whatever would wait for its turn

    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"),
                               {QStringLiteral("ALUNO BARRADO POR MATRÍCULA VENCIDA")})
                  .toInt(),
              1);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt(), 1);
    EXPECT_FALSE(station->deciding());
}

// The next person's first digit closes the member window of the person before and stays the
// first digit of their PIN; the sixth decides it.
TEST_F(StationTest, TheDigitThatClosesTheMemberWindowBeginsTheNextPin)
{
    ASSERT_TRUE(started);
    int windows = 0;
    core::setModalAnswerer([&](QDialog &dialog) {
        if (qobject_cast<handoff::MemberInfoForm *>(&dialog) && ++windows == 1)
            QTest::keyClick(&dialog, Qt::Key_0);
        return dialog.result();
    });
    type(QStringLiteral("000101")); // the staff user
    EXPECT_EQ(station->window().txtSenha()->text(), QStringLiteral("0"));
    EXPECT_FALSE(station->timer(Station::Timer::ReleaseTimeout).isActive()) << "the key ended the access";

    type(QStringLiteral("00101"));
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"),
                               {QStringLiteral("ACESSO")})
                  .toInt(),
              2);
    EXPECT_EQ(station->window().txtSenha()->text(), QString());
}

// Twenty refusals within a second make one line of the error log; their count follows at the
// station's next tick once they stop, and what is still held is written when the station ends.
TEST_F(StationTest, TheErrorLogsRepeatCountIsWrittenWhenTheRepeatsStopAndWhenTheStationEnds)
{
    ASSERT_TRUE(started);
    EXPECT_TRUE(station->timer(Station::Timer::ErrorLogRepeats).isActive());
    const qsizetype before = demo.folder.errorLog().size();
    const auto refuse = [](int times) {
        for (int i = 0; i < times; ++i)
            core::logError(QStringLiteral("tcpSockAbre_DataArrival"), QStringLiteral("identificação recusada"));
    };
    const QString line = QStringLiteral("(0) identificação recusada");
    const QString procedure = QStringLiteral(" :: tcpSockAbre_DataArrival");

    refuse(20);
    station->tick(Station::Timer::ErrorLogRepeats);
    EXPECT_EQ(demo.folder.errorLog().mid(before), QStringList{line + procedure});
    core::Clock::advance(1);
    station->tick(Station::Timer::ErrorLogRepeats);
    EXPECT_EQ(demo.folder.errorLog().mid(before),
              (QStringList{line + procedure, line + QStringLiteral(" (repetido mais 19 vezes)") + procedure}));

    refuse(5);
    station.reset();
    EXPECT_EQ(demo.folder.errorLog().mid(before + 2),
              (QStringList{line + procedure, line + QStringLiteral(" (repetido mais 4 vezes)") + procedure}));
}

TEST(StationStartUp, AHistoryJournalLeftByAKilledRunIsWrittenOnce)
{
    testing_support::DemoFolder demo;
    const QString dataFolder = QFileInfo(demo.databaseFile()).absolutePath();
    // The killed run's journal belongs to the database it had open.
    const QString database =
        testing_support::TestDatabase::onServer() ? testing_support::TestDatabase::server().place() : QString();
    core::DiskSync sync;
    handoff::HistoryJournal(dataFolder, sync, database)
        .add({{}, QStringLiteral("7"), {}, core::Clock::now().addSecs(-60), QStringLiteral("ACESSO DE ALUNO")}, true);

    Station station(noBroadcast(), 0);
    ASSERT_TRUE(station.start());
    EXPECT_TRUE(testing_support::holdsNothing(QDir(dataFolder).filePath(handoff::HistoryJournal::fileName(database))));
    ASSERT_TRUE(station.timer(Station::Timer::HistoryRetry).isActive());
    station.tick(Station::Timer::HistoryRetry);

    QSqlQuery rows = core::runQuery(QStringLiteral("SELECT Aluno, Hora, \"ação\" FROM \"HISTÓRICO\""));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString() + rows.value(1).toString(), QStringLiteral("709:59:00"));
    EXPECT_FALSE(rows.next());
}

TEST(StationStartUp, OnlySerialReleaseCountsThatReleaseNothingOrFloodTheLineEndTheStation)
{
    const struct
    {
        const char *port;
        const char *count;
        bool starts;
    } cases[] = {{"Y", "", false},   {"Y", "65536", false}, {"line", "2147483647", false},
                 {"Y", "200", true}, {"Y", "65535", true},  {"line", "65535", true}};
    const testing_support::PseudoTerminal line; // the turnstile's own port
    ASSERT_FALSE(line.path().isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.count);
        testing_support::DemoFolder demo;
        demo.set(QStringLiteral("Porta de Leitura da Catraca"),
                 QByteArray(c.port) == "line" ? line.path() : QString::fromLatin1(c.port));
        demo.set(QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)"), QString::fromLatin1(c.count));
        Station station(noBroadcast(), 0);

        EXPECT_EQ(station.start(), c.starts);
        if (c.starts) {
            EXPECT_EQ(demo.exitCode, -1);
            continue;
        }
        ASSERT_FALSE(demo.boxes.isEmpty());
        EXPECT_EQ(demo.boxes.last().title, QStringLiteral("Acesso"));
        EXPECT_EQ(demo.boxes.last().text, QStringLiteral("ERRO: Defina o tempo para acionamento Y"));
        EXPECT_EQ(demo.exitCode, 1);
    }
}

// Every PIN of the demo's people list (demo/data.sql) on the demo folder as it is built, with
// no check-in settings in its acesso.ini: each person gets what the list promises.
TEST_F(StationTest, EveryDemoPinGetsWhatTheDemoListPromises)
{
    ASSERT_TRUE(started);
    const QDate built = testing_support::DemoFolder::builtDay();
    ASSERT_TRUE(built.isValid());
    core::Clock::setFixed(QDateTime(built, QTime(10, 0)));

    struct Promise
    {
        const char *pin;
        bool released;
        const char *history; // the action recorded, "" for no row
    };
    const Promise promises[] = {
        {"000001", true, "ACESSO DE ALUNO"},                      // plan valid
        {"000002", true, "ACESSO DE ALUNO"},                      // expired within the grace
        {"000003", false, "ALUNO BARRADO POR MATRÍCULA VENCIDA"}, // expired beyond the grace
        {"000004", false, "ALUNO BARRADO INCONDICIONALMENTE"},    // barred
        {"000005", false, "ALUNO BARRADO POR PENDÊNCIA"},         // debt older than tolerated
        {"000101", true, "ACESSO"},                               // staff user
        {"000201", true, "ACESSO DE PERSONAL"},                   // personal trainer
        {"000301", true, ""},                                     // outsourced worker
    };
    for (const Promise &promise : promises) {
        SCOPED_TRACE(promise.pin);
        const int rowsBefore = core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt();
        type(QString::fromLatin1(promise.pin));

        EXPECT_FALSE(station->window().lblMensagem()->text().startsWith(QStringLiteral("ERRO")))
            << station->window().lblMensagem()->text().toStdString();
        EXPECT_EQ(station->timer(Station::Timer::ReleaseTimeout).isActive(), promise.released);
        QSqlQuery rows = core::runQuery(
            QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid LIMIT 100 OFFSET ?"), {rowsBefore});
        QStringList actions;
        while (rows.next())
            actions << rows.value(0).toString();
        EXPECT_EQ(actions, *promise.history ? QStringList{QString::fromUtf8(promise.history)} : QStringList());

        station->tick(Station::Timer::ReleaseTimeout);
        core::Clock::advance(60);
    }
    EXPECT_EQ(station->window().findChild<QLabel *>(QStringLiteral("LblCheckin"))->text(), QStringLiteral("15-15 ALL"));
    core::flushErrorLog();
    EXPECT_EQ(core::IniFile(demo.folder.iniPath()).keys(core::ErrorLogSection), QStringList());
}

// The server ends an idle station's connection (a restart, a cut): the next member's decision
// finds it gone at its first read, opens it again and decides the member as usual: let in, the
// row written once, no error on the screen or in the log.
TEST_F(StationTest, TheFirstMemberAfterTheServerEndedTheConnectionIsDecidedAsUsual)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    ASSERT_TRUE(started);
    core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));

    testing_support::TestDatabase::killStationConnection();
    type(QStringLiteral("000001"));
    EXPECT_TRUE(station->timer(Station::Timer::ReleaseTimeout).isActive())
        << station->window().lblMensagem()->text().toStdString();
    EXPECT_FALSE(core::Database::serverLost());
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"),
                               {QStringLiteral("ACESSO DE ALUNO")})
                  .toInt(),
              1);
    core::flushErrorLog();
    EXPECT_EQ(demo.folder.errorLog().filter(QStringLiteral("TESTA_ACESSO")), QStringList());
}

// The server stops answering behind a relay (the connection stays, nothing comes back) while a
// PIN is decided, and the next member begins typing theirs while it waits. The decision finds
// the server lost within the wait for its answer; what the member typed meanwhile stays in the
// box, and their whole PIN is then refused at once with the same "sem conexão" message, nothing
// left in the box. When the server answers again the connection opens by itself and a PIN is
// let in.
TEST(StationOnAStalledServer, FindsItLostOnceThenRefusesAtOnceWhatWasTypedWholeAndReconnects)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's connection";
    testing_support::DemoFolder demo;
    testing_support::ThreadedTcpRelay relay(testing_support::TestDatabase::server().port);
    ASSERT_TRUE(relay.listening());
    demo.set(core::key::DatabaseServer.name(), QStringLiteral("127.0.0.1:%1").arg(relay.port()));
    constexpr int AnswerSeconds = 1; // a real socket's wait
    core::Database::setAnswerTimeout(AnswerSeconds);
    const auto usualWait =
        qScopeGuard([] { core::Database::setAnswerTimeout(core::DatabaseServer::AnswerTimeoutSeconds); });
    Station station(noBroadcast(), 0);
    station.window().show();
    ASSERT_TRUE(station.start());
    core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
    QLineEdit *box = station.window().txtSenha();
    // Diego begins his PIN while Ana's decision waits for the server.
    relay.stall([box] {
        for (const QChar digit : QStringLiteral("00")) {
            const int key = Qt::Key_0 + digit.digitValue();
            QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, digit));
            QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, digit));
        }
    });
    QElapsedTimer waited;
    waited.start();
    QTest::keyClicks(box, QStringLiteral("000001"));
    EXPECT_TRUE(core::Database::serverLost());
    QTest::keyClicks(box, QStringLiteral("0004"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return demo.folder.errorLog().filter(QStringLiteral("identificacao foi ****04")).size() == 1; }, 5000));
    EXPECT_LT(waited.elapsed(), 2 * AnswerSeconds * 1000) << "one wait for the server, not one per decision";
    const QStringList log = demo.folder.errorLog();
    EXPECT_EQ(log.filter(QStringLiteral("identificacao foi ****01")).size(), 1);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("Sem conexão com o servidor do banco de dados 127.0.0.1:%1/"
                                                           "[^:]* na linha \\d+ em TESTA_ACESSO, identificacao foi "
                                                           "\\*{4}04")
                                                .arg(relay.port())))
                  .size(),
              1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        station.window().lblMensagem()->text().contains(QStringLiteral("SEM CONEXÃO COM O SERVIDOR DO BANCO DE DADOS")))
        << station.window().lblMensagem()->text().toStdString();
    EXPECT_EQ(box->text(), QString());
    for (const QLabel *asterisk : station.window().picAsteriscos())
        EXPECT_TRUE(asterisk->isHidden());
    EXPECT_FALSE(station.timer(Station::Timer::ReleaseTimeout).isActive());

    relay.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core::Database::serverLost(); }, 5000));
    QTest::keyClicks(box, QStringLiteral("000001"));
    EXPECT_TRUE(station.timer(Station::Timer::ReleaseTimeout).isActive())
        << station.window().lblMensagem()->text().toStdString();
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"),
                               {QStringLiteral("ACESSO DE ALUNO")})
                  .toInt(),
              1);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt(), 1);
}

TEST(StationBeforeStartUp, AnIdentificationIsRefusedUntilTheStationIsReady)
{
    testing_support::DemoFolder demo;
    Station station;
    QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000101"));
    QTest::keyClick(station.window().txtSenha(), Qt::Key_Return);
    EXPECT_EQ(station.window().txtSenha()->text(), QString());
    EXPECT_FALSE(station.deciding());
    EXPECT_FALSE(core::Database::isOpen());
}

// The database closes with the station, before the program's end: its kept statements do not
// outlive the connection.
TEST(StationEnd, TheDatabaseClosesWithTheStation)
{
    testing_support::DemoFolder demo;
    {
        Station station(noBroadcast(), 0);
        ASSERT_TRUE(station.start());
        core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\""));
        EXPECT_TRUE(core::Database::isOpen());
    }
    EXPECT_FALSE(core::Database::isOpen());
}

} // namespace
