#include "core/database/Database.h"
#include "core/files/DiskSync.h"
#include "core/files/StationFileName.h"
#include "core/log/ErrorLog.h"
#include "core/database/UnsettledWrites.h"
#include "support/FileGone.h"
#include "support/FileSizeLimit.h"
#include "support/ForbiddenFile.h"
#include "support/QStringPrinters.h"
#include "support/RelayedServer.h"
#include "support/SlowDisk.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

#include <sys/stat.h>

namespace {

using core::TakeBack;
using core::TakeBackStep;
using core::UnsettledWrites;
using testing_support::holdsNothing;
using testing_support::TestDatabase;

const QString Insert = QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)");

int messagesWritten()
{
    return core::queryValue(QStringLiteral("SELECT count(*) FROM broadcast")).toInt();
}

int rowsWith(const QString &message)
{
    return core::queryValue(QStringLiteral("SELECT count(*) FROM broadcast WHERE Mensagem = ?"), {message}).toInt();
}

// A take-back of committed writes made of step.
TakeBack committedWith(TakeBackStep step)
{
    TakeBack takeBack;
    takeBack.steps.push_back(std::move(step));
    takeBack.committed = true;
    return takeBack;
}

// One that adds a row with message, so a test sees it run.
TakeBack addingRow(const QString &message)
{
    return committedWith({{Insert, {message}}, TakeBackStep::Evidence::WritesIn, QStringLiteral("linha ") + message});
}

QByteArray takeBackBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file as earlier versions wrote it: one JSON document, replaced whole.
QString wholeFormPath()
{
    return UnsettledWrites::filePath().chopped(1);
}

ino_t inodeOfFile(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

class UnsettledWritesTest : public ::testing::Test
{
protected:
    ~UnsettledWritesTest() override { UnsettledWrites::close(); }

    // The station stops and starts again on the same database.
    static void restart() { UnsettledWrites::close(); }

    testing_support::StationFolder folder;
    TestDatabase db;
};

// Kept take-backs are in their file at once: a restart reads them, with every value exactly as
// it was bound (its type, a null of its type, 64-bit numbers, dates and times), and runs them;
// the file goes once they ran.
TEST_F(UnsettledWritesTest, TakeBacksSurviveARestartWithTheirValuesExactly)
{
    const QVariantList values = {42,
                                 qlonglong(9007199254740993),
                                 2.5,
                                 true,
                                 QStringLiteral("Ação 'dupla'"),
                                 QStringLiteral(""),
                                 QVariant(QMetaType::fromType<QString>()),
                                 QVariant(QMetaType::fromType<int>()),
                                 QVariant(),
                                 QDate(2026, 3, 10),
                                 QDateTime(QDate(2026, 3, 10), QTime(23, 59, 58, 120)),
                                 QTime(7, 5, 0),
                                 QByteArray("\x00\xff", 2)};
    QString probe = QStringLiteral("UPDATE broadcast SET Mensagem = Mensagem WHERE 1 = 0");
    for (qsizetype i = 0; i < values.size(); ++i)
        probe += QStringLiteral(" AND ? IS NULL");
    TakeBack takeBack = addingRow(QStringLiteral("A"));
    takeBack.steps.push_back({{probe, values}, TakeBackStep::Evidence::WritesIn, {}});
    UnsettledWrites::keep(takeBack);
    UnsettledWrites::keep(addingRow(QStringLiteral("B")));
    ASSERT_TRUE(QFile::exists(UnsettledWrites::filePath()));
    EXPECT_TRUE(UnsettledWrites::filePath().startsWith(db.folder()));

    restart();
    QVariantList heard;
    QStringList messages;
    core::Database::setStatementListener([&](const QString &sql, const QVariantList &bound) {
        if (sql == probe)
            heard = bound;
        else if (sql == Insert)
            messages.append(bound.value(0).toString());
    });
    const auto quiet = qScopeGuard([] { core::Database::setStatementListener({}); });
    UnsettledWrites::settle();

    EXPECT_EQ(messages, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_EQ(heard.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard.at(i).metaType(), values.at(i).metaType());
        EXPECT_EQ(heard.at(i), values.at(i));
        if (values.at(i).metaType() == QMetaType::fromType<QString>()) {
            EXPECT_EQ(heard.at(i).toString().isNull(), values.at(i).toString().isNull());
        }
    }
    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_TRUE(holdsNothing(UnsettledWrites::filePath()));
    EXPECT_EQ(messagesWritten(), 2);
    restart();
    EXPECT_TRUE(testing_support::goneSoon(UnsettledWrites::filePath())) << "an empty file goes at the close";
}

// A file that is not what the station writes is reported and kept aside, never a crash; what
// can be read of it still runs. The same for a file of the whole form earlier versions wrote.
TEST_F(UnsettledWritesTest, AnUnreadableFileIsReportedAndKeptAside)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        int rows; // the take-backs that still run
        bool folder = false; // a folder stands where the file should be
        bool wholeForm = false;
    };
    const QByteArray readableC = R"json({"steps": [{"sql": "INSERT INTO broadcast (Mensagem) VALUES (?)",
             "values": [{"type": "QString", "value": "C"}], "evidence": "writesIn", "what": "C"}],
             "untouched": {"sql": "", "values": []}, "committed": true})json";
    const QByteArray unreadable = R"json({"steps": [{"sql": "DELETE FROM broadcast", "values": [{"type": "QNoSuchType",
             "value": "1"}], "evidence": "writesIn"}], "untouched": {"sql": "", "values": []}})json";
    const auto asLine = [](const QByteArray &json) { return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact); };
    const Case cases[] = {
        {"a folder", {}, 0, true},
        {"a line cut", "{\"database\": \"\"}\n{\"id\": 1, \"takeBack\": " + asLine(readableC) + "}\n{\"id\": 2, \"takeB",
         1},
        {"a take-back unreadable", "{\"id\": 3, \"takeBack\": " + asLine(unreadable) + "}\n{\"id\": 4, \"takeBack\": "
                                       + asLine(readableC) + "}\n",
         1},
        {"whole form, not JSON", QByteArray("{\"takeBacks\": [{\"steps\": [", 26), 0, false, true},
        {"whole form, one take-back unreadable", "{\"takeBacks\": [" + readableC + ", " + unreadable + "]}", 1, false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::runQuery(QStringLiteral("DELETE FROM broadcast"));
        // The case before closed: an emptied file's removal runs on the disk's thread, and would
        // take the file written here, as another program's, by its turn.
        restart();
        const QString lines = UnsettledWrites::filePath();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(lines) || QFileInfo(lines).size() > 0; }, 5000));
        const QString path = c.wholeForm ? wholeFormPath() : UnsettledWrites::filePath();
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.content) == c.content.size());
        }
        restart();
        UnsettledWrites::settle();

        EXPECT_EQ(messagesWritten(), c.rows);
        EXPECT_TRUE(holdsNothing(path));
        EXPECT_TRUE(holdsNothing(UnsettledWrites::filePath()));
        const QDir data(db.folder());
        const QStringList aside = data.entryList({QFileInfo(path).fileName() + QStringLiteral(".ilegivel-*")},
                                                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1);
        if (c.folder) {
            EXPECT_TRUE(QFileInfo(data.filePath(aside.first())).isDir());
            EXPECT_TRUE(QDir(data.filePath(aside.first())).removeRecursively());
        } else {
            QFile kept(data.filePath(aside.first()));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.content);
            kept.remove();
        }
        EXPECT_FALSE(folder.errorLog().filter(path + QStringLiteral(" não pôde ser lido")).isEmpty())
            << folder.errorLog().join(QLatin1Char('\n')).toStdString();
        // The start-up shows it on the status line too.
        const QStringList notices = UnsettledWrites::takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().contains(path)) << notices.first().toStdString();
    }
}

// A file of the whole form earlier versions wrote is read at the start: its take-backs run and
// are in the file of lines until they did; it goes.
TEST_F(UnsettledWritesTest, AFileOfTheWholeFormEarlierVersionsWroteIsReadAndGoes)
{
    const QString whole = wholeFormPath();
    {
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"json({
    "database": "",
    "takeBacks": [
        {"steps": [{"sql": "INSERT INTO broadcast (Mensagem) VALUES (?)", "values": [{"type": "QString", "value": "W"}],
                    "evidence": "writesIn", "what": "linha W"}],
         "untouched": {"sql": "", "values": []}, "committed": true}
    ]
}
)json");
    }
    restart();
    EXPECT_FALSE(UnsettledWrites::empty());
    EXPECT_TRUE(takeBackBytes(UnsettledWrites::filePath()).contains("linha W"));
    EXPECT_TRUE(testing_support::goneSoon(whole));
    UnsettledWrites::settle();

    EXPECT_EQ(rowsWith(QStringLiteral("W")), 1);
    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_TRUE(UnsettledWrites::takeNotices().isEmpty());
}

// A take-back the database refuses (not for a lost connection or a lock) is tried again at the
// next times, then logged with what it takes back and given up; the ones after it still run.
TEST_F(UnsettledWritesTest, ATakeBackTheDatabaseKeepsRefusingIsLoggedNeverDroppedInSilence)
{
    UnsettledWrites::keep(committedWith({{QStringLiteral("DELETE FROM nao_existe"), {}},
                                         TakeBackStep::Evidence::WritesIn,
                                         QStringLiteral("contagem visitas de alunos (registro 7)")}));
    UnsettledWrites::keep(addingRow(QStringLiteral("D")));
    for (int run = 1; run < UnsettledWrites::MaxRefusals; ++run) {
        UnsettledWrites::settle();
        restart(); // the tries are counted across restarts
    }
    EXPECT_FALSE(UnsettledWrites::empty());
    EXPECT_EQ(messagesWritten(), 1);
    UnsettledWrites::settle();

    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_EQ(messagesWritten(), 1);
    const QString last = folder.errorLog().last();
    EXPECT_TRUE(last.contains(QStringLiteral("não puderam ser desfeitas"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("contagem visitas de alunos (registro 7)"))) << last.toStdString();
}

// Another program holding the database (SQLite's file, a server's tables) is a lock on both
// engines: the take-backs stay however often they meet it, each try waits only briefly and the
// ones after the first wait with it untried, and the retry timer runs them once the lock is gone,
// then stops.
TEST_F(UnsettledWritesTest, ALockKeepsATakeBackForTheRetryTimerAndEachTryWaitsBriefly)
{
    const QString name = QStringLiteral("gym-management");
    {
        QSqlDatabase other = db.openOther(name);
        ASSERT_TRUE(other.isOpen());
        for (const QString &statement : TestDatabase::holdWriteLock())
            ASSERT_TRUE(QSqlQuery(other).exec(statement));
        QStringList heard;
        QStringList tried; // the rows the take-backs tried to add
        core::Database::setStatementListener([&](const QString &sql, const QVariantList &values) {
            heard.append(sql);
            if (sql == Insert)
                tried.append(values.value(0).toString());
        });
        const auto quiet = qScopeGuard([] { core::Database::setStatementListener({}); });
        UnsettledWrites::keep(addingRow(QStringLiteral("L")));
        UnsettledWrites::keep(addingRow(QStringLiteral("L2")));
        for (int run = 0; run < UnsettledWrites::MaxRefusals; ++run)
            UnsettledWrites::settle();

        EXPECT_FALSE(UnsettledWrites::empty());
        EXPECT_TRUE(UnsettledWrites::retryTimer().isActive());
        EXPECT_EQ(UnsettledWrites::retryTimer().interval(), UnsettledWrites::RetryIntervalMs);
        for (const QString &line : folder.errorLog())
            EXPECT_FALSE(line.contains(QStringLiteral("não puderam ser desfeitas"))) << line.toStdString();
        const QString briefWait = TestDatabase::onServer() ? QStringLiteral("innodb_lock_wait_timeout = 1,")
                                                           : QStringLiteral("PRAGMA busy_timeout = %1")
                                                                 .arg(UnsettledWrites::TryLockWaitMs);
        const qsizetype insert = heard.indexOf(Insert);
        ASSERT_GT(insert, 0);
        EXPECT_FALSE(tried.contains(QStringLiteral("L2"))) << tried.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(heard.at(insert - 1).contains(briefWait)) << heard.join(QLatin1Char('\n')).toStdString();
        QSqlQuery(other).exec(TestDatabase::releaseWriteLock());
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(messagesWritten(), 0);

    QMetaObject::invokeMethod(&UnsettledWrites::retryTimer(), "timeout");

    EXPECT_EQ(messagesWritten(), 2);
    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_FALSE(UnsettledWrites::retryTimer().isActive());
}

// Writes that went in all or none: one row only they wrote, missing, tells that none went in,
// although another access wrote over the claim's row since (nothing of it is found as it was):
// nothing is taken back and nothing is logged as unknown.
TEST_F(UnsettledWritesTest, AMissingRowOfItsOwnTellsThatNoneOfTheWritesWentIn)
{
    TakeBack takeBack;
    takeBack.steps = {
        {{QStringLiteral("DELETE FROM broadcast WHERE Mensagem = ?"), {QStringLiteral("claim")}},
         TakeBackStep::Evidence::Claim, QStringLiteral("último acesso")},
        {{QStringLiteral("DELETE FROM broadcast WHERE Mensagem = ?"), {QStringLiteral("own")}},
         TakeBackStep::Evidence::OwnWrite, QStringLiteral("uso do passaporte")},
        {{Insert, {QStringLiteral("counted back")}}, TakeBackStep::Evidence::WritesIn, QStringLiteral("contagem")},
    };
    takeBack.untouched = {QStringLiteral("SELECT 1 FROM broadcast WHERE Mensagem = ?"), {QStringLiteral("before")}};
    UnsettledWrites::keep(takeBack);
    UnsettledWrites::settle();

    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_EQ(messagesWritten(), 0);
    EXPECT_TRUE(folder.errorLog().isEmpty()) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
}

// A take-back of committed writes whose own answer is lost went in: once the link is back, its
// evidence finds the writes gone, so nothing of it runs twice, and the log says they were taken
// back.
TEST_F(UnsettledWritesTest, ATakeBackWhoseOwnAnswerWasLostRunsOnceAndIsLogged)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's answer";
    testing_support::RelayedServer server;
    ASSERT_TRUE(server.open(db.folder()));
    core::execute(Insert, {QStringLiteral("claim")});
    TakeBack takeBack = committedWith({{QStringLiteral("UPDATE broadcast SET Mensagem = ? WHERE Mensagem = ?"),
                                        {QStringLiteral("before"), QStringLiteral("claim")}},
                                       TakeBackStep::Evidence::Claim,
                                       QStringLiteral("último acesso")});
    takeBack.steps.push_back(
        {{Insert, {QStringLiteral("counted back")}}, TakeBackStep::Evidence::WritesIn, QStringLiteral("contagem")});
    takeBack.untouched = {QStringLiteral("SELECT 1 FROM broadcast WHERE Mensagem = ?"), {QStringLiteral("before")}};

    server.relay().holdAnswersAfter(TestDatabase::commitRequest());
    UnsettledWrites::runNow(takeBack, QStringLiteral("LiberaAcesso"));
    EXPECT_TRUE(core::Database::serverLost());
    EXPECT_FALSE(UnsettledWrites::empty());
    server.relay().resume();
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    UnsettledWrites::settle();

    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_EQ(rowsWith(QStringLiteral("before")), 1);
    EXPECT_EQ(rowsWith(QStringLiteral("counted back")), 1);
    const QStringList takenBack = folder.errorLog().filter(QStringLiteral("foram desfeitas"));
    ASSERT_EQ(takenBack.size(), 1) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(takenBack.first().contains(QStringLiteral("último acesso"))) << takenBack.first().toStdString();
}

// A file of this station's take-backs that belongs to a database the station does not open is
// named in the error log and on the status line, and left alone.
TEST_F(UnsettledWritesTest, AFileOfADatabaseTheStationDoesNotOpenIsNamed)
{
    const QString otherDatabase = QStringLiteral("outro-servidor:3306/academia");
    const QString path =
        QDir(db.folder()).filePath(core::stationFileName(QStringLiteral("desfazer-pendente"), otherDatabase,
                                                         QStringLiteral(".json")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"database": "%1", "takeBacks": []})").arg(otherDatabase).toUtf8());
    file.close();
    UnsettledWrites::keep(addingRow(QStringLiteral("M"))); // the open database's own file is no stranger
    UnsettledWrites::takeNotices();

    UnsettledWrites::reportOtherFiles({});

    const QStringList notices = UnsettledWrites::takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(path) && notices.first().contains(otherDatabase))
        << notices.first().toStdString();
    EXPECT_TRUE(folder.errorLog().last().contains(notices.first())) << folder.errorLog().last().toStdString();
    EXPECT_TRUE(QFile::exists(path));
    UnsettledWrites::reportOtherFiles({otherDatabase}); // one the station may open: no stranger
    EXPECT_TRUE(UnsettledWrites::takeNotices().isEmpty());
}

// The take-backs belong to the database as the server names itself: another spelling of its
// address (here a relay's port) finds them; a file named by the address as written, as files
// were named before, is found under the same address.
TEST_F(UnsettledWritesTest, TakeBacksAreFoundByTheDatabaseWhateverItsAddress)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a server's address";
    testing_support::RelayedServer relayed;
    for (const bool oldName : {false, true}) {
        SCOPED_TRACE(oldName ? "named by the address as written" : "named by the database");
        core::runQuery(QStringLiteral("DELETE FROM broadcast"));
        ASSERT_TRUE(db.reopen());
        UnsettledWrites::keep(addingRow(QStringLiteral("K")));
        if (oldName) {
            const QString old = QDir(db.folder()).filePath(core::stationFileName(
                QStringLiteral("desfazer-pendente"), core::Database::place(), QStringLiteral(".jsonl")));
            ASSERT_TRUE(QFile::rename(UnsettledWrites::filePath(), old));
        }
        restart();
        if (oldName)
            ASSERT_TRUE(db.reopen());
        else
            ASSERT_TRUE(relayed.open(db.folder()));
        EXPECT_FALSE(UnsettledWrites::empty());
        UnsettledWrites::settle();

        EXPECT_EQ(messagesWritten(), 1);
        EXPECT_TRUE(UnsettledWrites::empty());
        restart();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QDir(db.folder()).entryList({QStringLiteral("desfazer-pendente-*")}).isEmpty(); }, 5000));
    }
    ASSERT_TRUE(db.reopen());
}

// Each change is appended to the file in place, never written anew under its name, and its sync
// waits on the disk's thread, never on the caller's: with every sync held, the take-backs kept,
// kept ahead of a commit and run are in the file, or out of it, when each call returns; once
// they ran the file is emptied in place, so a station killed then runs none of them again.
TEST_F(UnsettledWritesTest, ChangesAreAppendedInPlaceAndSyncedOnTheDisksThread)
{
    const QString path = UnsettledWrites::filePath();
    testing_support::SlowDisk slow;
    {
        core::DiskSync disk(slow.sync());
        UnsettledWrites::setDiskSync(&disk);
        const auto stationsOwn = qScopeGuard([&slow] {
            slow.letGo();
            UnsettledWrites::setDiskSync(nullptr);
        });
        UnsettledWrites::keep(addingRow(QStringLiteral("A")));
        ASSERT_TRUE(slow.waitForASync());
        const ino_t inode = inodeOfFile(path);
        ASSERT_NE(inode, ino_t(0));
        UnsettledWrites::keep(addingRow(QStringLiteral("B")));
        EXPECT_EQ(inodeOfFile(path), inode);
        EXPECT_TRUE(takeBackBytes(path).contains("linha B"));
        if (TestDatabase::onServer()) {
            {
                TakeBack ahead = addingRow(QStringLiteral("C"));
                ahead.committed = false;
                const core::TakeBackAhead kept(ahead);
                EXPECT_TRUE(takeBackBytes(path).contains("linha C"));
                EXPECT_EQ(inodeOfFile(path), inode);
            } // its answer came
            restart(); // as a station killed now
            EXPECT_FALSE(UnsettledWrites::empty());
        }
        UnsettledWrites::settle();
        EXPECT_EQ(inodeOfFile(path), inode);
        EXPECT_TRUE(holdsNothing(path));
        EXPECT_EQ(slow.files(), 0) << "every sync waits for the disk";

        restart(); // as a station killed now
        EXPECT_TRUE(UnsettledWrites::empty());
        EXPECT_TRUE(UnsettledWrites::takeNotices().isEmpty());
        UnsettledWrites::keep(addingRow(QStringLiteral("D")));
    } // the disk's thread has run whatever was asked
    restart();
    UnsettledWrites::settle();

    for (const char *message : {"A", "B", "D"})
        EXPECT_EQ(rowsWith(QString::fromLatin1(message)), 1) << message;
    EXPECT_EQ(rowsWith(QStringLiteral("C")), 0);
}

// A take-back the file refused (a full disk) is held in memory and written by its own retry as
// soon as the file takes it, or at the close, without waiting for anything else: a station
// killed after that runs it at its next start.
TEST_F(UnsettledWritesTest, ATakeBackTheFileRefusedIsWrittenByItselfOnceSpaceIsBack)
{
    for (const bool atTheClose : {false, true}) {
        SCOPED_TRACE(atTheClose ? "at the close" : "by its retry");
        core::runQuery(QStringLiteral("DELETE FROM broadcast"));
        const QString path = UnsettledWrites::filePath();
        core::flushErrorLog();
        {
            const testing_support::FileSizeLimit fullDisk(QFileInfo(path).size() + 16);
            UnsettledWrites::keep(addingRow(QStringLiteral("H")));
            EXPECT_FALSE(takeBackBytes(path).contains("linha H"));
            EXPECT_TRUE(QFile::exists(path + QStringLiteral(".memoria")));
            UnsettledWrites::writeHeld(); // still full
        }
        EXPECT_TRUE(UnsettledWrites::writeRetryTimer().isActive());
        EXPECT_EQ(UnsettledWrites::writeRetryTimer().interval(), UnsettledWrites::WriteRetryIntervalMs);
        if (!atTheClose) {
            QMetaObject::invokeMethod(&UnsettledWrites::writeRetryTimer(), "timeout");
            EXPECT_TRUE(takeBackBytes(path).contains("linha H"));
            EXPECT_FALSE(UnsettledWrites::writeRetryTimer().isActive());
            EXPECT_TRUE(testing_support::goneSoon(path + QStringLiteral(".memoria")));
        }
        restart();
        EXPECT_TRUE(UnsettledWrites::takeNotices().isEmpty());
        UnsettledWrites::settle();

        EXPECT_EQ(rowsWith(QStringLiteral("H")), 1);
        core::flushErrorLog();
        const QStringList lost = folder.errorLog().filter(QStringLiteral("perdidas"));
        EXPECT_TRUE(lost.isEmpty()) << lost.join(QLatin1Char('\n')).toStdString();
        restart();
    }
}

// A station that stops while the disk still refuses a take-back names it at the close, and its
// next start says that what it held only in memory was lost.
TEST_F(UnsettledWritesTest, ATakeBackHeldInMemoryWhenTheStationStopsIsNamedAtTheCloseAndAtTheNextStart)
{
    const QString path = UnsettledWrites::filePath();
    core::flushErrorLog();
    {
        const testing_support::FileSizeLimit fullDisk(16);
        UnsettledWrites::keep(addingRow(QStringLiteral("P")));
        restart();
    }
    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_EQ(rowsWith(QStringLiteral("P")), 0);
    const QStringList notices = UnsettledWrites::takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("perdidas quando a estação parou"))
                && notices.first().contains(path))
        << notices.first().toStdString();
    EXPECT_TRUE(testing_support::goneSoon(path + QStringLiteral(".memoria")));
    core::flushErrorLog();
    const QStringList atTheClose = folder.errorLog().filter(QStringLiteral("perdidas ao fechar"));
    ASSERT_EQ(atTheClose.size(), 1) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(atTheClose.first().contains(QStringLiteral("linha P"))) << atTheClose.first().toStdString();
}

// A commit leaves while the file refuses its take-back: a full station disk refuses no writing
// decision. The take-back is held in memory meanwhile; when the answer came it goes, and when it
// was lost it is written as soon as the file takes it, and runs on its evidence.
TEST_F(UnsettledWritesTest, ACommitLeavesWhileTheFileRefusesItsTakeBack)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a take-back kept ahead of a server's commit";
    testing_support::RelayedServer server;
    ASSERT_TRUE(server.open(db.folder()));
    const QString path = UnsettledWrites::filePath();
    const auto writing = [](const QString &message) {
        TakeBack takeBack;
        takeBack.steps.push_back({{QStringLiteral("DELETE FROM broadcast WHERE Mensagem = ?"), {message}},
                                  TakeBackStep::Evidence::OwnWrite, QStringLiteral("linha ") + message});
        return takeBack;
    };
    core::flushErrorLog();
    {
        const testing_support::FileSizeLimit fullDisk(QFileInfo(path).size() + 16);
        {
            const core::TakeBackAhead ahead(writing(QStringLiteral("entrou")));
            EXPECT_TRUE(core::executeTogether({{Insert, {QStringLiteral("entrou")}}}));
        }
        EXPECT_EQ(rowsWith(QStringLiteral("entrou")), 1);
        EXPECT_TRUE(UnsettledWrites::empty());

        core::TakeBackAhead ahead(writing(QStringLiteral("perdida")));
        server.relay().holdAnswersAfter(TestDatabase::commitRequest());
        try {
            core::executeTogether({{Insert, {QStringLiteral("perdida")}}});
            ADD_FAILURE() << "its answer was held";
        } catch (const core::DatabaseError &error) {
            EXPECT_TRUE(error.connectionLost()) << error.what();
            ahead.answerLost();
        }
        EXPECT_FALSE(takeBackBytes(path).contains("linha perdida"));
    }
    QMetaObject::invokeMethod(&UnsettledWrites::writeRetryTimer(), "timeout");
    EXPECT_TRUE(takeBackBytes(path).contains("linha perdida"));
    server.relay().resume();
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    UnsettledWrites::settle();

    EXPECT_TRUE(UnsettledWrites::empty());
    EXPECT_EQ(rowsWith(QStringLiteral("entrou")), 1);
    EXPECT_EQ(rowsWith(QStringLiteral("perdida")), 0);
    restart();
    ASSERT_TRUE(db.reopen());
}

// Take-backs that no file can hold are named in the log, so that nothing is left unsaid.
TEST_F(UnsettledWritesTest, TakeBacksKeptOnlyInMemoryAreNamed)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "a data folder apart from the database";
    QTemporaryDir gone;
    const QString missingFolder = gone.path() + QStringLiteral("/nao-existe/");
    ASSERT_TRUE(core::Database::openServer(TestDatabase::server(), missingFolder));
    UnsettledWrites::keep(addingRow(QStringLiteral("memória")));

    const QString last = folder.errorLog().last();
    EXPECT_TRUE(last.contains(QStringLiteral("mantidas só na memória"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("linha memória"))) << last.toStdString();
    restart();
    ASSERT_TRUE(db.reopen());
}

// Once its take-backs ran, the file is emptied in place, and goes at the close; one that cannot
// be removed then (its folder may not be written, the file itself may) stays empty, and the log
// says so: nothing of it runs again.
TEST_F(UnsettledWritesTest, AFileThatCannotBeRemovedAtTheCloseStaysEmpty)
{
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "the SQLite file would share the folder that may not be written";
    UnsettledWrites::keep(addingRow(QStringLiteral("E")));
    const QString path = UnsettledWrites::filePath();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
    {
        const testing_support::ForbiddenFile readOnlyFolder(QDir(db.folder()).absolutePath(),
                                                            testing_support::ForbiddenFile::Access::ReadOnly);
        core::DiskSync disk;
        UnsettledWrites::setDiskSync(&disk);
        const auto stationsOwn = qScopeGuard([] { UnsettledWrites::setDiskSync(nullptr); });
        UnsettledWrites::settle();
        EXPECT_TRUE(holdsNothing(path));
        restart();
    } // the removal was tried, and failed, before the folder could be written again
    EXPECT_EQ(messagesWritten(), 1);
    EXPECT_TRUE(QFile::exists(path));
    const QStringList failed = folder.errorLog().filter(QStringLiteral("não pôde ser removido"));
    ASSERT_EQ(failed.size(), 1) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failed.first().contains(path + QStringLiteral(" não pôde ser removido"))
                && failed.first().contains(QStringLiteral("): esvaziado")))
        << failed.first().toStdString();

    EXPECT_TRUE(UnsettledWrites::empty());
    UnsettledWrites::settle();
    EXPECT_EQ(messagesWritten(), 1);
}

} // namespace
