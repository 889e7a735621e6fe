#include "FingerFixtures.h"

#include "core/database/DatabaseServer.h"
#include "core/database/ServerProbe.h"
#include "support/TcpRelay.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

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

// Stored bytes of a template's size that are no template: cheap to refuse, never matched.
const QByteArray NotATemplate(1000, 'x');

// A table of 2^doublings rows of templateBytes, each identified by "A" and its Index (a
// server's Index may skip numbers).
void enrolDoubling(const testing_support::TestDatabase &db, const QByteArray &templateBytes, int doublings)
{
    enrol(db, templateBytes, {});
    for (int i = 0; i < doublings; ++i)
        core::execute(QStringLiteral("INSERT INTO Biometrics (template, dedo) SELECT template, dedo FROM Biometrics"));
    core::execute(QStringLiteral("UPDATE Biometrics SET identificador = 'A' || \"Index\""));
}

// The Index of the table's nth row (from 1).
int nthIndex(int n)
{
    return core::queryValue(QStringLiteral("SELECT \"Index\" FROM Biometrics ORDER BY \"Index\" LIMIT 1 OFFSET ?"),
                            {n - 1})
        .toInt();
}

// The nth row holds templateBytes; its identifier.
QString placeTemplate(int n, const QByteArray &templateBytes)
{
    const int index = nthIndex(n);
    core::execute(QStringLiteral("UPDATE Biometrics SET template = ? WHERE \"Index\" = ?"), {templateBytes, index});
    return QStringLiteral("A%1").arg(index);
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
        EXPECT_FALSE(engine.reloadEnabled) << "enabled when the load ends";
        ASSERT_TRUE(QTest::qWaitFor([&engine] { return !engine.fingerprints.bufferLoading(); }, 60000));

        EXPECT_EQ(texts(engine.screen.messages), c.messages) << c.rows;
        for (const auto &message : engine.screen.messages)
            EXPECT_TRUE(message.noDevice && message.keepPin && message.style.isEmpty());
        EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), c.rows - 1);
        EXPECT_EQ(engine.fingerprints.MaiorIndexBufferDigitais(), c.rows);
        EXPECT_TRUE(engine.reloadEnabled);
    }
}

// A decision's message shown while the load runs stays: the load's later progress and its count
// are not written over it.
TEST(TemplateStore, TheLoadLeavesAMessageShownMeanwhileOnTheScreen)
{
    EngineFixture engine;
    for (int i = 0; i < 250; ++i)
        enrol(engine.db, NotATemplate, QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')));
    engine.screen.onMessage = [&engine](const QString &text) {
        if (text.contains(QStringLiteral(" 100,")))
            engine.screen.MostraMensagem(QStringLiteral("Ana Souza\r\nVencimento: 10/04/2026"));
    };
    EXPECT_EQ(engine.loadBuffer(), 250);
    EXPECT_EQ(engine.screen.messageTexts(),
              (QStringList{QStringLiteral("Carregando digitais na memória 100, aguarde..."),
                           QStringLiteral("Ana Souza\r\nVencimento: 10/04/2026")}));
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
    EXPECT_EQ(engine.loadBuffer(), 3);
    EXPECT_FALSE(engine.fingerprints.bufferDigitais().at(0).prepared);
    const QString log = QString::fromUtf8(engine.folder.readFile(QStringLiteral("acesso.ini")));
    EXPECT_EQ(log.count(QStringLiteral("recusadas")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("3 digitais recusadas"))) << log.toStdString();

    engine.startWithCurrent(fingerTemplate(1, 2));
    int score = 0;
    EXPECT_EQ(engine.identify(&score), QStringLiteral("0"));
}

// A reload started while a load runs replaces it: the buffer holds the table once.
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
    engine.loadBuffer();
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), 149);
    EXPECT_EQ(engine.fingerprints.bufferDigitais().at(149).identificador, QStringLiteral("A00149"));
}

// 4,096 stored templates, the first 2,000 loaded. The table goes away before the load of the
// rest, which fails: the buffer keeps what it had, one line and the screen say so with the
// count, and the rows above the last one loaded are found in the table. The retry, once the
// table is back, loads from there: the buffer then holds the table once.
TEST(TemplateStore, ALoadThatFailsKeepsWhatItReadAndIsTriedAgainFromThere)
{
    EngineFixture engine;
    enrolDoubling(engine.db, NotATemplate, 12);
    const QString found = placeTemplate(2500, fingerTemplate(2, 1));
    const int lastLoaded = nthIndex(2000);
    const int firstOfTheRest = nthIndex(2001);
    const int lastRow = nthIndex(4096);
    core::execute(QStringLiteral("ALTER TABLE Biometrics RENAME TO Biometrics_resto"));
    core::execute(QStringLiteral("CREATE TABLE Biometrics AS SELECT * FROM Biometrics_resto WHERE \"Index\" <= ?"),
                  {lastLoaded});
    ASSERT_EQ(engine.loadBuffer(), 2000);
    core::execute(QStringLiteral("DROP TABLE Biometrics"));

    EXPECT_EQ(engine.loadBuffer(), 2000);
    EXPECT_EQ(engine.fingerprints.MaiorIndexBufferDigitais(), lastLoaded);
    EXPECT_TRUE(engine.fingerprints.timerRetryLoad().isActive());
    EXPECT_TRUE(engine.screen.messages.last().text.startsWith(
        QStringLiteral("Carga de digitais interrompida com 2000 digitais")))
        << engine.screen.messages.last().text.toStdString();
    EXPECT_EQ(engine.folder.errorLog().filter(QStringLiteral("carga interrompida com 2000 digitais")).size(), 1)
        << engine.folder.errorLog().join(QLatin1Char('\n')).toStdString();

    core::execute(QStringLiteral("ALTER TABLE Biometrics_resto RENAME TO Biometrics"));
    engine.startWithCurrent(fingerTemplate(2, 2));
    EXPECT_EQ(engine.identify(), found);

    QMetaObject::invokeMethod(&engine.fingerprints.timerRetryLoad(), "timeout");
    ASSERT_TRUE(QTest::qWaitFor([&engine] { return !engine.fingerprints.bufferLoading(); }, 60000));
    EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), 4095);
    EXPECT_EQ(engine.fingerprints.bufferDigitais().at(2000).identificador, QStringLiteral("A%1").arg(firstOfTheRest));
    EXPECT_EQ(engine.fingerprints.MaiorIndexBufferDigitais(), lastRow);
    EXPECT_FALSE(engine.fingerprints.timerRetryLoad().isActive());
    EXPECT_EQ(engine.screen.messages.last().text, QStringLiteral("4096 Digitais carregadas na memória\r\n"));
}

namespace {

// The engine over the tests' server, whose connections open() leads through a relay, with short
// server bounds of the test's own: the answer waited for 2 s, a statement ended by the server
// after 1 s.
struct RelayedEngine
{
    static constexpr int AnswerSeconds = 2;

    RelayedEngine() : relay(testing_support::TestDatabase::server().port) {}
    void open()
    {
        core::Database::setAnswerTimeout(AnswerSeconds);
        core::DatabaseServer account = testing_support::TestDatabase::server();
        account.port = relay.port();
        QString error;
        ASSERT_TRUE(core::Database::openServer(account, engine.db.folder(), &error)) << error.toStdString();
    }
    ~RelayedEngine()
    {
        core::Database::close();
        core::Database::setAnswerTimeout(core::DatabaseServer::AnswerTimeoutSeconds);
    }
    RelayedEngine(const RelayedEngine &) = delete;
    RelayedEngine &operator=(const RelayedEngine &) = delete;

    static int statementBoundMs() { return core::statementSecondsFor(AnswerSeconds) * 1000; }

    testing_support::ThreadedTcpRelay relay;
    EngineFixture engine;
};

} // namespace

// 3,000 stored templates over a slow link. The screen yields at every message, as the window
// does, and the first one waits there until the load's end came in: the pages and the end that
// arrived meanwhile are taken after it, in order, and the count stands last.
TEST(TemplateStore, PagesAndTheEndArrivingWhileAMessageYieldsAreTakenAfterItInOrder)
{
    const bool onServer = testing_support::TestDatabase::onServer();
    std::optional<RelayedEngine> relayed;
    std::optional<EngineFixture> local;
    if (onServer)
        relayed.emplace();
    else
        local.emplace();
    EngineFixture &engine = onServer ? relayed->engine : *local;
    constexpr int Rows = 3000;
    enrolDoubling(engine.db, NotATemplate, 12);
    core::execute(QStringLiteral("DELETE FROM Biometrics WHERE \"Index\" > ?"), {nthIndex(Rows)});
    QStringList inOrder;
    QSqlQuery rows = core::runQuery(QStringLiteral("SELECT identificador FROM Biometrics ORDER BY \"Index\""));
    while (rows.next())
        inOrder << rows.value(0).toString();
    ASSERT_EQ(inOrder.size(), Rows);
    if (onServer) {
        relayed->open();
        relayed->relay.throttle(2 * 1024 * 1024);
    }

    bool waited = false;
    engine.screen.onMessage = [&](const QString &) {
        if (!std::exchange(waited, true)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return engine.fingerprints.bufferLoadEndArrived(); }, 60000));
        }
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(engine.loadBuffer(), Rows);

    EXPECT_EQ(engine.screen.messages.last().text, QStringLiteral("3000 Digitais carregadas na memória\r\n"));
    EXPECT_EQ(engine.screen.messageTexts().filter(QStringLiteral("Carregando")).size(), Rows / 100 - 1);
    QStringList buffered;
    for (int i = 0; i < engine.fingerprints.bufferDigitais().size(); ++i)
        buffered << engine.fingerprints.bufferDigitais().at(i).identificador;
    EXPECT_EQ(buffered, inOrder);
}

// 8,192 stored templates of 1,000 bytes (8 MB) over a link of 4 MB/s: the load into memory and a
// search of the whole table each take longer than the server's bound on a statement, and each
// reads every template; the finger enrolled last is identified from the buffer.
TEST(TemplateStore, ReadsLongerThanTheServersBoundOnAStatementReadEveryTemplate)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's bound on a statement";
    RelayedEngine relayed;
    EngineFixture &engine = relayed.engine;
    constexpr int Rows = 8192;
    enrolDoubling(engine.db, NotATemplate, 13);
    const QString last = placeTemplate(Rows, fingerTemplate(3, 1));
    relayed.open();
    relayed.relay.throttle(4 * 1024 * 1024);

    QElapsedTimer loading;
    loading.start();
    EXPECT_EQ(engine.loadBuffer(), Rows);
    EXPECT_GT(loading.elapsed(), RelayedEngine::statementBoundMs());
    EXPECT_FALSE(engine.fingerprints.timerRetryLoad().isActive());
    EXPECT_TRUE(engine.folder.errorLog().filter(QStringLiteral("interrompida")).isEmpty())
        << engine.folder.errorLog().join(QLatin1Char('\n')).toStdString();

    engine.startWithCurrent(fingerTemplate(3, 2));
    int score = 0;
    EXPECT_EQ(engine.identify(&score), last);
    EXPECT_EQ(engine.fingerprints.BaseDigitais()->getTemplates().size(), size_t(Rows));
}

// A load of 8,192 templates over a slow link, its engine gone after the first page: the load
// stops at its next page, and its thread is joined (its connection removed) before the engine
// is.
TEST(TemplateStore, ALoadStopsAtItsNextPageWhenTheEngineGoes)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a slow server's link";
    RelayedEngine relayed;
    EngineFixture &engine = relayed.engine;
    enrolDoubling(engine.db, NotATemplate, 13);
    relayed.open();
    relayed.relay.throttle(4 * 1024 * 1024);
    auto fingerprints = std::make_unique<biometrics::Fingerprints>(
        biometrics::Fingerprints::Parts{engine.control,
                                        engine.state,
                                        engine.screen,
                                        [&engine] { return engine.db.folder(); },
                                        [] { return false; },
                                        {},
                                        {}});
    fingerprints->loadBuffer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fingerprints->TopoBufferDigitais() >= 0; }, 60000));
    EXPECT_TRUE(fingerprints->bufferLoading());
    const auto loadConnections = [] {
        return QSqlDatabase::connectionNames().filter(QRegularExpression(QStringLiteral("^biometrics-carga-")));
    };
    EXPECT_EQ(loadConnections().size(), 1);
    fingerprints.reset();
    EXPECT_TRUE(loadConnections().isEmpty());
}

// The link goes away after 2,048 templates were loaded, and the load of the rest fails: one line
// gives the count loaded and the retry waits. Once the link is back the retry opens its
// connection again and loads the rest.
TEST(TemplateStore, ALoadCutWithTheLinkIsTriedAgainAndCompletesWhenTheLinkIsBack)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's link";
    RelayedEngine relayed;
    EngineFixture &engine = relayed.engine;
    enrolDoubling(engine.db, NotATemplate, 11);
    relayed.open();
    ASSERT_EQ(engine.loadBuffer(), 2048);
    core::execute(QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) "
                                 "SELECT template, identificador, dedo FROM Biometrics"));

    relayed.relay.goAway();
    EXPECT_EQ(engine.loadBuffer(), 2048);
    EXPECT_TRUE(engine.fingerprints.timerRetryLoad().isActive());
    EXPECT_EQ(engine.folder.errorLog().filter(QStringLiteral("carga interrompida com 2048 digitais")).size(), 1)
        << engine.folder.errorLog().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(relayed.relay.comeBack());
    QMetaObject::invokeMethod(&engine.fingerprints.timerRetryLoad(), "timeout");
    ASSERT_TRUE(QTest::qWaitFor([&engine] { return !engine.fingerprints.bufferLoading(); }, 60000));
    EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), 4095);
    EXPECT_EQ(engine.screen.messages.last().text, QStringLiteral("4096 Digitais carregadas na memória\r\n"));
}

// The link stalls under a search of the table and the window's loop keeps turning: a timer
// fires while the search waits. Resumed, the search finds the finger; a link lost under the
// next search ends it with "0", the reason on the status line and in one log line.
TEST(TemplateStore, ATableSearchWaitingForTheLinkLeavesTheWindowTurning)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's link";
    RelayedEngine relayed;
    EngineFixture &engine = relayed.engine;
    enrolDoubling(engine.db, NotATemplate, 11);
    const QString last = placeTemplate(2048, fingerTemplate(3, 1));
    relayed.open();
    engine.startWithCurrent(fingerTemplate(3, 2));
    EXPECT_EQ(engine.identify(), last) << "the search's connection is open";

    const auto searchWhileStalled = [&](const std::function<void()> &thenLink) {
        std::optional<QString> result;
        std::atomic<bool> held = false;
        relayed.relay.stall([&held] { held = true; });
        engine.identification.Identify([&result](const QString &found, int) { result = found; });
        EXPECT_TRUE(engine.identification.searching());
        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticked && held; }, 60000));
        EXPECT_FALSE(result) << "the search waits for the link";
        thenLink();
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 60000));
        return result.value_or(QString());
    };

    EXPECT_EQ(searchWhileStalled([&] { relayed.relay.resume(); }), last);
    EXPECT_EQ(searchWhileStalled([&] { relayed.relay.goAway(); }), QStringLiteral("0"));
    const QString status = engine.screen.label(core::Screen::Label::InfoExtra);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Busca de digitais no banco de dados interrompida: ")))
        << status.toStdString();
    EXPECT_EQ(engine.folder.errorLog().filter(QStringLiteral("Busca de digitais no banco de dados interrompida")).size(),
              1)
        << engine.folder.errorLog().join(QLatin1Char('\n')).toStdString();
}
