/*
 * Tests how SharedDatabase switches a station between its main and second database, on SQLite
 * files or, when the tests run on a MariaDB server, on server databases. Each test writes the
 * settings and opens at start-up. It then calls TrocaBancoDeDados with false to go to the second
 * database and true to come back, and reads the broadcast row to tell which one is open. The
 * checks cover the data and photo folders, the Tpo label, the open flag, failure messages, where
 * history rows land and start-up failures. A last test loads the demo station's settings.
 */
#include "core/database/Database.h"
#include "core/database/HistoryAppend.h"
#include "core/database/SettingsSnapshot.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "support/MariaDbServer.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

using namespace core;
using testing_support::MariaDbServer;
using testing_support::RecordingScreen;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// A station whose main database lives under ".../Ziza/dados/" and whose second one under
// ".../<second>/dados/"; each database holds a broadcast row naming it. On a server each one is
// also a database of the server: the main one named by "Nome do banco de dados", the second by
// the second database's key, their names given to this process alone.
class DatabaseSwitch : public ::testing::Test
{
protected:
    // Both databases are made and closed before any settings exist. Each test's start() then opens
    // them through the settings.
    void SetUp() override
    {
        mainData = makeDatabase(QStringLiteral("Ziza"), mainDatabase, QStringLiteral("principal"));
        // The folder and the server database share the name second, and the tests also pass that
        // name as the settings key.
        secondData = makeDatabase(second, second, QStringLiteral("segundo"));
        mainPhotos = station.makeDir(QStringLiteral("Ziza/fotos"));
    }
    // Database's connection is static and outlives the fixture, so closing it keeps one test's
    // open database away from the next.
    void TearDown() override { Database::close(); }
    // Runs once after the whole suite, so server databases reused by several tests are dropped
    // only once.
    static void TearDownTestSuite()
    {
        for (const QString &name : std::as_const(serverDatabases))
            runOnServer({QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name)});
        serverDatabases.clear();
    }

    // A database name of the test; on a server one of this process's own.
    static QString named(const QString &name)
    {
        // For example, "principal" becomes the fixture database's name followed by "_principal".
        return TestDatabase::onServer() ? TestDatabase::server().database + QLatin1Char('_') + name : name;
    }

    static void runOnServer(const QStringList &statements)
    {
        QString error;
        EXPECT_TRUE(MariaDbServer::fixture().run(statements, &error)) << error.toStdString();
    }

    // The folder "<folderName>/dados/" with its database: the folder's SQLite file, or on a
    // server serverDatabase. Returns the folder.
    QString makeDatabase(const QString &folderName, const QString &serverDatabase, const QString &label)
    {
        const QString path = station.makeDir(folderName + QStringLiteral("/dados"));
        if (!TestDatabase::onServer()) {
            EXPECT_TRUE(TestDatabase::createFromSchema(path + Database::FileName));
            EXPECT_TRUE(Database::open(path));
        } else if (serverDatabases.contains(serverDatabase)) {
            // A database made by an earlier test is reused. Its broadcast and history rows are
            // deleted, so the one label row inserted below identifies it.
            EXPECT_TRUE(Database::openServer(TestDatabase::server(serverDatabase), path));
            runQuery(QStringLiteral("DELETE FROM broadcast"));
            runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        } else {
            serverDatabases.insert(serverDatabase);
            EXPECT_TRUE(TestDatabase::createOnServer(serverDatabase));
            EXPECT_TRUE(Database::openServer(TestDatabase::server(serverDatabase), path));
        }
        runQuery(QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)"), {label});
        Database::close();
        return path;
    }

    // A database without the station's tables.
    void makeEmptyDatabase(const QString &folderName)
    {
        station.makeDir(folderName + QStringLiteral("/dados"));
        if (!TestDatabase::onServer()) {
            // A zero-byte SQLite file, which start-up and switching refuse because it lacks the
            // history table.
            station.writeFile(folderName + QStringLiteral("/dados/") + Database::FileName, {});
            return;
        }
        // Here the folder name is also the server database's name.
        serverDatabases.insert(folderName);
        runOnServer({QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1`").arg(folderName)});
    }

    // Starts on dataFolder and, on a server, on serverDatabase as the main database.
    void start(const QString &dataFolder, const QString &secondKey, const QString &serverDatabase)
    {
        writeSettings(dataFolder, secondKey, serverDatabase);
        QString error;
        ASSERT_TRUE(database.openAtStartup(&error)) << error.toStdString();
        // Set after start-up, so a test can tell whether switching replaced the label with "DATA1"
        // or "DATA2" or left it alone.
        screen.labels[Screen::Label::Tpo] = QStringLiteral("T 5");
    }
    void start(const QString &dataFolder, const QString &secondKey) { start(dataFolder, secondKey, mainDatabase); }

    void writeSettings(const QString &dataFolder, const QString &secondKey, const QString &serverDatabase)
    {
        QStringList lines{QStringLiteral("[Geral]"), QStringLiteral("Banco de Dados=") + dataFolder,
                          QStringLiteral("Fotos=") + mainPhotos};
        // A null key leaves the line out, which gives a station without a second database. Callers
        // pass {} for that.
        if (!secondKey.isNull())
            lines.append(QStringLiteral("Usar segundo banco de dados na pasta ziza de nome=") + secondKey);
        if (TestDatabase::onServer()) {
            // Each server setting is copied except the database name, which becomes
            // serverDatabase, so each test picks its own main database.
            for (const auto &[name, value] : TestDatabase::serverSettings())
                lines.append(name + QLatin1Char('=') + (name == key::DatabaseName.name() ? serverDatabase : value));
        }
        station.writeIni(lines);
    }

    static QString openDatabaseName()
    {
        return queryValue(QStringLiteral("SELECT Mensagem FROM broadcast")).toString();
    }

    const QString mainDatabase = named(QStringLiteral("principal"));
    const QString second = named(QStringLiteral("Outra"));
    // On a server: the databases the suite made, emptied for each test that uses one again.
    static inline QSet<QString> serverDatabases;
    StationFolder station;
    RecordingScreen screen;
    SharedDatabase database;
    QString mainData;
    QString secondData;
    QString mainPhotos;
};

} // namespace

TEST_F(DatabaseSwitch, GoesToTheSecondDatabaseAndBackWithFoldersLabelAndFlag)
{
    // The settings give the main folder with backslashes, yet after switching back PastaBancoDados
    // compares equal to mainData written with '/'.
    start(QString(mainData).replace(QLatin1Char('/'), QLatin1Char('\\')), second);
    // SegundoBancoAtivo follows from the key being set. SegundoBancoAberto tells whether the
    // second database is the one open.
    EXPECT_TRUE(database.SegundoBancoAtivo());
    EXPECT_EQ(openDatabaseName(), QStringLiteral("principal"));

    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(openDatabaseName(), QStringLiteral("segundo"));
    EXPECT_EQ(database.PastaBancoDados(), secondData);
    // The photo folder follows the second database's name, and switching back restores the
    // configured mainPhotos.
    EXPECT_EQ(database.PastaFotos(), station.path() + QLatin1Char('/') + second + QStringLiteral("/fotos/"));
    EXPECT_TRUE(database.SegundoBancoAberto());
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("DATA2"));

    database.TrocaBancoDeDados(false, screen); // no word left: stays on the second
    EXPECT_EQ(openDatabaseName(), QStringLiteral("segundo"));

    database.TrocaBancoDeDados(true, screen);
    EXPECT_EQ(openDatabaseName(), QStringLiteral("principal"));
    EXPECT_EQ(database.PastaBancoDados(), mainData);
    EXPECT_EQ(database.PastaFotos(), mainPhotos);
    EXPECT_FALSE(database.SegundoBancoAberto());
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("DATA1"));
    EXPECT_TRUE(screen.messages.isEmpty());
}

TEST_F(DatabaseSwitch, WithoutTheKeyNothingChangesNotEvenTheLabel)
{
    start(mainData, {});
    EXPECT_FALSE(database.SegundoBancoAtivo());
    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(openDatabaseName(), QStringLiteral("principal"));
    EXPECT_EQ(database.PastaBancoDados(), mainData);
    // The label still holds the value start() set, so switching changed neither the database nor
    // the screen.
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("T 5"));
}

// The folders stay; the file is the same one, while on a server the key names the second database.
TEST_F(DatabaseSwitch, AFolderWithoutTheWordSwitchesToTheSameFileOrTheServersSecondDatabase)
{
    const QString academia = named(QStringLiteral("academia"));
    // The main folder is "academia/dados". On SQLite the switch reopens the same file, whose label
    // is "academia". On a server the key selects the "segundo" database. PastaBancoDados stays
    // plain in both cases.
    const QString plain = makeDatabase(QStringLiteral("academia"), academia, QStringLiteral("academia"));
    start(plain, second, academia);
    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(openDatabaseName(), TestDatabase::onServer() ? QStringLiteral("segundo") : QStringLiteral("academia"));
    EXPECT_EQ(database.PastaBancoDados(), plain);
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("DATA2"));
    EXPECT_TRUE(database.SegundoBancoAberto());
}

TEST_F(DatabaseSwitch, AFailedSwitchLeavesEverythingOnTheDatabaseOpenBefore)
{
    // The three failing keys name, in turn, no folder, a folder with no database in it, and a
    // database without tables.
    station.makeDir(named(QStringLiteral("Antiga")) + QStringLiteral("/dados")); // a folder without a database
    makeEmptyDatabase(named(QStringLiteral("Vazia")));
    struct Case
    {
        QString secondKey;
        QString line;
    };
    for (const Case &c : {Case{named(QStringLiteral("Nenhuma")), QStringLiteral("na linha 150")},
                          Case{named(QStringLiteral("Antiga")), QStringLiteral("na linha 150")},
                          // An SQLite file without the history table is refused as it opens.
                          Case{named(QStringLiteral("Vazia")), TestDatabase::onServer() ? QStringLiteral("na linha 160")
                                                                                        : QStringLiteral("na linha 150")}}) {
        // Each case starts again from the settings, and messages are cleared so that only the
        // switch's message is counted.
        start(mainData, c.secondKey);
        screen.messages.clear();
        database.TrocaBancoDeDados(false, screen);

        ASSERT_EQ(screen.messages.size(), 1) << c.secondKey.toStdString();
        EXPECT_TRUE(screen.messages[0].text.startsWith(QStringLiteral("Falha na troca de banco de dados: ")));
        EXPECT_TRUE(screen.messages[0].text.endsWith(c.line)) << screen.messages[0].text.toStdString();
        EXPECT_EQ(screen.messages[0].style, QString());
        // After a failure the main database, both folders, the open flag and the label all stay as
        // start() left them.
        EXPECT_EQ(openDatabaseName(), QStringLiteral("principal"));
        EXPECT_EQ(database.PastaBancoDados(), mainData);
        EXPECT_EQ(database.PastaFotos(), mainPhotos);
        EXPECT_FALSE(database.SegundoBancoAberto());
        EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("T 5"));
    }
}

TEST_F(DatabaseSwitch, HistoryRowsLandInTheDatabaseOpenAtThatMoment)
{
    start(mainData, second);
    const auto row = [](const QString &aluno) {
        return HistoryRow{{}, aluno, {}, Clock::now(), QStringLiteral("ACESSO DE ALUNO")};
    };
    const auto rowsFor = [](const QString &aluno) {
        return queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = ?"), {aluno}).toInt();
    };

    database.TrocaBancoDeDados(false, screen);
    // This row is appended while the second database is open. The next one is appended after
    // switching back to the main database.
    HistoryAppend::append(row(QStringLiteral("2")));
    database.TrocaBancoDeDados(true, screen);
    HistoryAppend::append(row(QStringLiteral("1")));

    EXPECT_EQ(rowsFor(QStringLiteral("1")), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("2")), 0);
    // After switching again, the second database holds only the row for Aluno "2", so neither
    // append reached both databases.
    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(rowsFor(QStringLiteral("2")), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("1")), 0);
}

TEST_F(DatabaseSwitch, StartUpFailsWithoutADatabaseOrItsHistoryTable)
{
    const QString missing = named(QStringLiteral("nada"));
    // Uses a folder that does not exist and, on a server, a database name that was never created,
    // with no second key.
    writeSettings(station.path() + QStringLiteral("/nada/"), {}, missing);
    QString error;
    EXPECT_FALSE(database.openAtStartup(&error));
    EXPECT_TRUE(error.contains(TestDatabase::onServer() ? missing : Database::FileName)) << error.toStdString();
    EXPECT_FALSE(Database::isOpen());

    const QString empty = named(QStringLiteral("sem_historico"));
    makeEmptyDatabase(empty);
    // This database exists but has no tables, so the error must also name the history table.
    writeSettings(station.path() + QLatin1Char('/') + empty + QStringLiteral("/dados/"), {}, empty);
    EXPECT_FALSE(database.openAtStartup(&error));
    EXPECT_TRUE(error.contains(TestDatabase::onServer() ? empty : Database::FileName)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("HISTÓRICO"))) << error.toStdString();
    EXPECT_FALSE(Database::isOpen());
}

TEST(DemoStation, OpensItsDatabaseAndLoadsItsSettings)
{
    StationFolder station;
    // The demo station's own settings file replaces the test station's, and its SQL script fills a
    // fresh schema in the station's dados folder.
    QFile::copy(QStringLiteral(STATION_SOURCE_DIR "/demo/acesso.ini"), station.iniPath());
    const QString data = station.makeDir(QStringLiteral("dados"));
    ASSERT_TRUE(TestDatabase::createFromSchema(data + Database::FileName));
    ASSERT_TRUE(
        TestDatabase::runScript(data + Database::FileName, QStringLiteral(STATION_SOURCE_DIR "/demo/data.sql")));

    SharedDatabase database;
    QString error;
    ASSERT_TRUE(database.openAtStartup(&error)) << error.toStdString();
    EXPECT_EQ(database.PastaFotos(), station.path() + QStringLiteral("/fotos/"));
    // Exactly one acesso row in the demo data has Tipo "USUÁRIO" under the BR_NOCASE collation.
    EXPECT_EQ(queryValue(QStringLiteral("SELECT COUNT(*) FROM acesso WHERE Tipo = ? COLLATE BR_NOCASE"),
                         {QStringLiteral("USUÁRIO")})
                  .toInt(),
              1);

    RecordingScreen screen;
    QTimer releaseTimer;
    SettingsSnapshot snapshot;
    // The loader writes into snapshot, the screen's labels and releaseTimer, and the checks below
    // read all three.
    SettingsLoader loader(snapshot, screen, releaseTimer);
    loader.CarregaMensagensBloqueio();
    EXPECT_EQ(loader.carregaConfiguracoes(SettingsLoader::TemAcessosSemanaPlano()), QString());
    loader.CarregaAvisosTreino();
    // The demo settings yield this label, a release interval of 5000 ms, and the block message and
    // training-end flag checked next.
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("T 5 PR"));
    EXPECT_EQ(releaseTimer.interval(), 5000);
    EXPECT_EQ(snapshot.MensagemBarradoPendencia, QStringLiteral("PENDÊNCIA FINANCEIRA"));
    EXPECT_TRUE(snapshot.AcessoTreinoFim);
    // Closed here because this plain TEST has no TearDown to do it.
    Database::close();
}
