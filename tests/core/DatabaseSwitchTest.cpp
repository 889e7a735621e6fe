/*
 * Tests how SharedDatabase opens a station's database from the ini at startup, and how
 * TrocaBancoDeDados moves between that database and a second one. The expected paths show how the
 * second folder is found: Ziza in the main path is swapped for the configured name, so
 * ".../Ziza/dados" becomes ".../Outra/dados". The fixture builds both SQLite databases from the
 * schema, each with one broadcast row naming it, so openDatabaseName tells which one the
 * process-wide Database connection has open. Each test calls start first, which writes the ini and
 * opens at startup, and TearDown closes that connection. A last test opens the demo station and
 * runs its settings loader.
 */
#include "core/Database.h"
#include "core/HistoryAppend.h"
#include "core/SettingsSnapshot.h"
#include "core/SharedDatabase.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace core;
using testing_support::RecordingScreen;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// A station whose main database lives under ".../Ziza/dados/" and whose second one under
// ".../Outra/dados/"; each database holds a broadcast row naming it.
class DatabaseSwitch : public ::testing::Test
{
protected:
    // Both databases exist before any test runs start. Only the main photo folder is created, yet
    // the switch test expects ".../Outra/fotos/" as PastaFotos, so that path is taken from the
    // folder name alone.
    void SetUp() override
    {
        mainData = makeDatabase(QStringLiteral("Ziza/dados"), QStringLiteral("principal"));
        secondData = makeDatabase(QStringLiteral("Outra/dados"), QStringLiteral("segundo"));
        mainPhotos = station.makeDir(QStringLiteral("Ziza/fotos"));
    }
    // Database is closed through a static call, so one connection is shared by the whole process;
    // closing it here means the next test starts with nothing open.
    void TearDown() override { Database::close(); }

    // Opens each new database only long enough to insert its name row, then closes it, so no
    // database is open when this returns. The returned folder is the value PastaBancoDados is
    // later compared with.
    QString makeDatabase(const QString &folder, const QString &name)
    {
        const QString path = station.makeDir(folder);
        EXPECT_TRUE(TestDatabase::createFromSchema(path + Database::FileName));
        EXPECT_TRUE(Database::open(path));
        runQuery(QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)"), {name});
        Database::close();
        return path;
    }

    // A null secondKey, such as the {} passed by some tests, leaves the second-database line out
    // of the ini entirely. An empty but non-null key would still write that line.
    void start(const QString &dataFolder, const QString &secondKey)
    {
        QStringList lines{QStringLiteral("[Geral]"), QStringLiteral("Banco de Dados=") + dataFolder,
                          QStringLiteral("Fotos=") + mainPhotos};
        if (!secondKey.isNull())
            lines.append(QStringLiteral("Usar segundo banco de dados na pasta ziza de nome=") + secondKey);
        station.writeIni(lines);
        QString error;
        // ASSERT_TRUE inside a void helper leaves only start, not the calling test, so the test
        // goes on after a failed open.
        ASSERT_TRUE(database.openAtStartup(&error)) << error.toStdString();
        // Set after the open, so a later "T 5" shows that no switch has rewritten the label.
        screen.labels[Screen::Label::Tpo] = QStringLiteral("T 5");
    }

    // Reads the one broadcast row through the shared connection, so the name is that of whichever
    // database is open at the moment of the call.
    static QString openDatabaseName()
    {
        return queryValue(QStringLiteral("SELECT Mensagem FROM broadcast")).toString();
    }

    StationFolder station;
    RecordingScreen screen;
    SharedDatabase database;
    QString mainData;
    QString secondData;
    QString mainPhotos;
};

} // namespace

// Here false goes to the second database and true back to the main one; the label reads DATA2 and
// DATA1 respectively.
TEST_F(DatabaseSwitch, GoesToTheSecondDatabaseAndBackWithFoldersLabelAndFlag)
{
    // The main folder is given with backslashes. After switching back, PastaBancoDados equals
    // mainData with forward slashes, so the stored path comes back normalised.
    start(QString(mainData).replace(QLatin1Char('/'), QLatin1Char('\\')), QStringLiteral("Outra"));
    EXPECT_TRUE(database.SegundoBancoAtivo());
    EXPECT_EQ(openDatabaseName(), QStringLiteral("principal"));

    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(openDatabaseName(), QStringLiteral("segundo"));
    EXPECT_EQ(database.PastaBancoDados(), secondData);
    EXPECT_EQ(database.PastaFotos(), station.path() + QStringLiteral("/Outra/fotos/"));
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
    // A switch that succeeds shows no message at all.
    EXPECT_TRUE(screen.messages.isEmpty());
}

// With no key, SegundoBancoAtivo is false and the switch does nothing: same database, same folder,
// and the label keeps "T 5".
TEST_F(DatabaseSwitch, WithoutTheKeyNothingChangesNotEvenTheLabel)
{
    start(mainData, {});
    EXPECT_FALSE(database.SegundoBancoAtivo());
    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(openDatabaseName(), QStringLiteral("principal"));
    EXPECT_EQ(database.PastaBancoDados(), mainData);
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("T 5"));
}

// When the path has no Ziza in it, the switch reopens the same database but still counts as being
// on the second: the label becomes DATA2 and SegundoBancoAberto turns true.
TEST_F(DatabaseSwitch, AFolderWithoutTheWordSwitchesToTheSameDatabase)
{
    const QString plain = makeDatabase(QStringLiteral("academia/dados"), QStringLiteral("academia"));
    start(plain, QStringLiteral("Outra"));
    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(openDatabaseName(), QStringLiteral("academia"));
    EXPECT_EQ(database.PastaBancoDados(), plain);
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("DATA2"));
    EXPECT_TRUE(database.SegundoBancoAberto());
}

// Three failing targets: a folder that does not exist and a folder without a database both end
// with "na linha 150", while a file without tables ends with "na linha 160". Each message has no
// style. After every failure the main database, both folders, the flag and the label are left as
// they were.
TEST_F(DatabaseSwitch, AFailedSwitchLeavesEverythingOnTheDatabaseOpenBefore)
{
    station.makeDir(QStringLiteral("Antiga/dados")); // a folder without a database
    station.makeDir(QStringLiteral("Vazia/dados"));
    station.writeFile(QStringLiteral("Vazia/dados/database.sqlite"), {}); // an SQLite file without tables
    struct Case
    {
        QString folderName;
        QString line;
    };
    for (const Case &c : {Case{QStringLiteral("Nenhuma"), QStringLiteral("na linha 150")},
                          Case{QStringLiteral("Antiga"), QStringLiteral("na linha 150")},
                          Case{QStringLiteral("Vazia"), QStringLiteral("na linha 160")}}) {
        // start runs again for each case, rewriting the ini with that case's key and reopening at
        // startup; clearing the messages afterwards means only the switch's own message is
        // counted.
        start(mainData, c.folderName);
        screen.messages.clear();
        database.TrocaBancoDeDados(false, screen);

        ASSERT_EQ(screen.messages.size(), 1) << c.folderName.toStdString();
        EXPECT_TRUE(screen.messages[0].text.startsWith(QStringLiteral("Falha na troca de banco de dados: ")));
        EXPECT_TRUE(screen.messages[0].text.endsWith(c.line)) << screen.messages[0].text.toStdString();
        EXPECT_EQ(screen.messages[0].style, QString());
        EXPECT_EQ(openDatabaseName(), QStringLiteral("principal"));
        EXPECT_EQ(database.PastaBancoDados(), mainData);
        EXPECT_EQ(database.PastaFotos(), mainPhotos);
        EXPECT_FALSE(database.SegundoBancoAberto());
        EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("T 5"));
    }
}

// Each append lands in whichever database is open when it is called: the row for "2" goes to the
// second, the row for "1" to the main. The counts are then read on each database in turn.
TEST_F(DatabaseSwitch, HistoryRowsLandInTheDatabaseOpenAtThatMoment)
{
    start(mainData, QStringLiteral("Outra"));
    const auto row = [](const QString &aluno) {
        return HistoryRow{{}, aluno, {}, Clock::now(), QStringLiteral("ACESSO DE ALUNO")};
    };
    const auto rowsFor = [](const QString &aluno) {
        return queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = ?"), {aluno}).toInt();
    };

    database.TrocaBancoDeDados(false, screen);
    HistoryAppend::append(row(QStringLiteral("2")));
    database.TrocaBancoDeDados(true, screen);
    HistoryAppend::append(row(QStringLiteral("1")));

    EXPECT_EQ(rowsFor(QStringLiteral("1")), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("2")), 0);
    database.TrocaBancoDeDados(false, screen);
    EXPECT_EQ(rowsFor(QStringLiteral("2")), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("1")), 0);
}

// A folder with no database file fails start-up with an error naming database.sqlite. An empty
// file fails with one naming the HISTÓRICO table. Either way no connection is left open. The same
// SharedDatabase and error string are reused for the second attempt.
TEST_F(DatabaseSwitch, StartUpFailsWithoutADatabaseOrItsHistoryTable)
{
    station.writeIni(
        {QStringLiteral("[Geral]"), QStringLiteral("Banco de Dados=") + station.path() + QStringLiteral("/nada/")});
    QString error;
    EXPECT_FALSE(database.openAtStartup(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("database.sqlite")));
    EXPECT_FALSE(Database::isOpen());

    const QString noHistory = station.makeDir(QStringLiteral("sem_historico"));
    station.writeFile(QStringLiteral("sem_historico/database.sqlite"), {});
    station.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Banco de Dados=") + noHistory});
    EXPECT_FALSE(database.openAtStartup(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("HISTÓRICO")));
    EXPECT_FALSE(Database::isOpen());
}

// The demo ini is copied in and the database is built from the schema plus the demo data script.
// The loader's three steps then run in this order, and the expected label, timer interval and
// snapshot fields come from those demo files.
TEST(DemoStation, OpensItsDatabaseAndLoadsItsSettings)
{
    StationFolder station;
    QFile::copy(QStringLiteral(STATION_SOURCE_DIR "/demo/acesso.ini"), station.iniPath());
    const QString data = station.makeDir(QStringLiteral("dados"));
    ASSERT_TRUE(TestDatabase::createFromSchema(data + Database::FileName));
    ASSERT_TRUE(
        TestDatabase::runScript(data + Database::FileName, QStringLiteral(STATION_SOURCE_DIR "/demo/data.sql")));

    SharedDatabase database;
    QString error;
    ASSERT_TRUE(database.openAtStartup(&error)) << error.toStdString();
    // The demo's photo folder comes out as "/fotos/" under the station folder.
    EXPECT_EQ(database.PastaFotos(), station.path() + QStringLiteral("/fotos/"));
    EXPECT_EQ(queryValue(QStringLiteral("SELECT COUNT(*) FROM acesso WHERE Tipo = ? COLLATE BR_NOCASE"),
                         {QStringLiteral("USUÁRIO")})
                  .toInt(),
              1);

    RecordingScreen screen;
    QTimer releaseTimer;
    SettingsSnapshot snapshot;
    SettingsLoader loader(snapshot, screen, releaseTimer);
    loader.CarregaMensagensBloqueio();
    // An empty string back from carregaConfiguracoes is the success case here.
    EXPECT_EQ(loader.carregaConfiguracoes(SettingsLoader::TemAcessosSemanaPlano()), QString());
    loader.CarregaAvisosTreino();
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("T 5 PR"));
    EXPECT_EQ(releaseTimer.interval(), 5000);
    EXPECT_EQ(snapshot.MensagemBarradoPendencia, QStringLiteral("PENDÊNCIA FINANCEIRA"));
    EXPECT_TRUE(snapshot.AcessoTreinoFim);
    // This test has no fixture TearDown, so it closes the shared connection itself.
    Database::close();
}
