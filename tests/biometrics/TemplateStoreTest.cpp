#include "FingerFixtures.h"

#include "support/fingerprints/SyntheticFinger.h"

#include <QFile>
#include <QSqlDriver>
#include <gtest/gtest.h>
#include <sqlite3.h>

using biometrics::DBClass;
using namespace biometrics_testing;

namespace {

QStringList identifiers(const std::vector<biometrics::TemplateRow> &rows)
{
    QStringList list;
    for (const auto &row : rows)
        list << row.identificador;
    return list;
}

QStringList texts(const QList<testing_support::RecordingScreen::Message> &messages)
{
    QStringList list;
    for (const auto &message : messages)
        list << message.text;
    return list;
}

} // namespace

TEST(TemplateStore, OpenNeverCreatesADatabase)
{
    testing_support::StationFolder folder;
    DBClass store([] { return false; });
    const QString missing = folder.file(QStringLiteral("database.sqlite"));
    EXPECT_FALSE(store.OpenDB(folder.path()));
    EXPECT_FALSE(store.failure().isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(TemplateStore, ReadsStaffUsersOnlyInStaffOnlyModeAndRowsAboveAnIndex)
{
    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    for (const QString &code : {QStringLiteral("A00001"), QStringLiteral("U00002"), QStringLiteral("P00003"),
                                QStringLiteral("T00004"), QStringLiteral("D00005"), QStringLiteral("U00006")})
        enrol(db, "bytes", code);
    bool staffOnly = false;
    DBClass store([&staffOnly] { return staffOnly; });
    ASSERT_TRUE(store.OpenDB(db.folder())) << store.failure().toStdString();

    EXPECT_EQ(identifiers(store.getTemplatesAcimaIndex(0)).size(), 6);
    EXPECT_EQ(identifiers(store.getTemplatesAcimaIndex(4)),
              (QStringList{QStringLiteral("D00005"), QStringLiteral("U00006")}));
    staffOnly = true;
    EXPECT_EQ(identifiers(store.getTemplates()), (QStringList{QStringLiteral("U00002"), QStringLiteral("U00006")}));
    EXPECT_EQ(identifiers(store.getTemplatesAcimaIndex(2)), QStringList{QStringLiteral("U00006")});

    EXPECT_FALSE(store.getTemplate(1));
    db.insert(QStringLiteral("enroll"), {{QStringLiteral("ID"), 1}, {QStringLiteral("template"), QByteArray("t")}});
    EXPECT_EQ(store.getTemplate(1), QByteArray("t"));
    store.clearDB();
    EXPECT_FALSE(store.getTemplate(1));
}

TEST(TemplateStore, TheBufferLoadShowsItsProgressAndCount)
{
    const struct
    {
        int rows;
        QStringList messages;
    } cases[] = {
        {0,
         {QStringLiteral("Carregando digitais na memória, aguarde..."),
          QStringLiteral("0 Digitais carregadas na memória\r\n")}},
        {250,
         {QStringLiteral("Carregando digitais na memória, aguarde..."),
          QStringLiteral("Carregando digitais na memória 100, aguarde..."),
          QStringLiteral("Carregando digitais na memória 200, aguarde..."),
          QStringLiteral("250 Digitais carregadas na memória\r\n")}},
    };
    for (const auto &c : cases) {
        EngineFixture engine;
        engine.folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Usar as digitais em buffer (SIM/NÃO)=SIM")});
        for (int i = 0; i < c.rows; ++i)
            enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')));
        engine.fingerprints.startBufferLoad();
        EXPECT_TRUE(engine.fingerprints.timerBufDig().isActive());
        engine.fingerprints.TimerBufDig_Timer();

        EXPECT_EQ(texts(engine.screen.messages), c.messages) << c.rows;
        for (const auto &message : engine.screen.messages)
            EXPECT_TRUE(message.noDevice && message.keepPin && message.style.isEmpty());
        EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), c.rows - 1);
        EXPECT_EQ(engine.fingerprints.MaiorIndexBufferDigitais(), c.rows);
        EXPECT_TRUE(engine.reloadEnabled);
    }
}

TEST(TemplateStore, WithoutTheBufferKeyNothingIsLoaded)
{
    EngineFixture engine;
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00001"));
    engine.fingerprints.TimerBufDig_Timer();
    EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), -1);
    EXPECT_TRUE(engine.screen.messages.isEmpty());
    EXPECT_FALSE(engine.reloadEnabled);
}

// A stored value that is no template of ours takes its place in the buffer and never
// matches; the load says how many it refused in one line.
TEST(TemplateStore, MalformedStoredTemplatesAreRefusedOnceAndNeverMatch)
{
    EngineFixture engine;
    enrol(engine.db, QByteArray("FPT\x02 not ours"), QStringLiteral("A00001"));
    enrol(engine.db, QByteArray(), QStringLiteral("A00002"));
    enrol(engine.db, fingerTemplate(1, 1).left(20), QStringLiteral("A00003"));
    EXPECT_EQ(engine.fingerprints.loadBuffer(), 3);
    EXPECT_FALSE(engine.fingerprints.bufferDigitais().at(0).prepared);
    const QString log = QString::fromUtf8(engine.folder.readFile(QStringLiteral("acesso.ini")));
    EXPECT_EQ(log.count(QStringLiteral("recusadas")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("3 digitais recusadas"))) << log.toStdString();

    engine.startWithCurrent(fingerTemplate(1, 2));
    int score = 0;
    EXPECT_EQ(engine.identification.Identify(score), QStringLiteral("0"));
}

// A reload started while a load yields replaces it: the buffer holds the table once.
TEST(TemplateStore, ALoadStartedWhileAnotherYieldsReplacesIt)
{
    EngineFixture engine;
    for (int i = 0; i < 150; ++i)
        enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')));
    bool reloaded = false;
    engine.screen.onMessage = [&](const QString &text) {
        if (reloaded || !text.contains(QStringLiteral(" 100,")))
            return;
        reloaded = true;
        engine.fingerprints.clearBuffer();
        engine.fingerprints.loadBuffer();
    };
    engine.fingerprints.loadBuffer();
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), 149);
    EXPECT_EQ(engine.fingerprints.bufferDigitais().at(149).identificador, QStringLiteral("A00149"));
}

// The read stops after the hundred-and-first row (the database interrupts it while the
// progress message shows): the buffer keeps those rows, one line says why, and the rows
// above the last one loaded are found in the table.
TEST(TemplateStore, ALoadThatFailsHalfwayKeepsWhatItReadAndLeavesTheRestToTheTable)
{
    // A server's rows all reach the client before the first is read: nothing cuts the read.
    if (testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "interrupts an SQLite read";
    EngineFixture engine;
    for (int i = 1; i <= 250; ++i)
        enrol(engine.db, fingerTemplate(i == 200 ? 2 : 1, 1), QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')));
    engine.screen.onMessage = [](const QString &text) {
        if (!text.contains(QStringLiteral(" 100,")))
            return;
        const QVariant handle = core::Database::connection().driver()->handle();
        sqlite3_interrupt(*static_cast<sqlite3 *const *>(handle.constData()));
    };

    EXPECT_EQ(engine.fingerprints.loadBuffer(), 101);
    EXPECT_EQ(engine.fingerprints.MaiorIndexBufferDigitais(), 101);
    const QString log = QString::fromUtf8(engine.folder.readFile(QStringLiteral("acesso.ini")));
    EXPECT_EQ(log.count(QStringLiteral("carga interrompida com 101 digitais")), 1) << log.toStdString();

    engine.startWithCurrent(fingerTemplate(2, 2));
    int score = 0;
    EXPECT_EQ(engine.identification.Identify(score), QStringLiteral("A00200"));
}
