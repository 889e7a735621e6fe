#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/database/UnsettledWrites.h"
#include "support/QStringPrinters.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <utility>
#include <gtest/gtest.h>

namespace {

using core::TakeBack;
using core::TakeBackStep;
using core::UnsettledWrites;
using testing_support::TestDatabase;

const QString Insert = QStringLiteral("INSERT INTO broadcast (Mensagem) VALUES (?)");

int messagesWritten()
{
    return core::queryValue(QStringLiteral("SELECT count(*) FROM broadcast")).toInt();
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
    EXPECT_FALSE(QFile::exists(UnsettledWrites::filePath()));
    EXPECT_EQ(messagesWritten(), 2);
}

// A file that is not what the station writes is reported and kept aside, never a crash; what
// can be read of it still runs.
TEST_F(UnsettledWritesTest, AnUnreadableFileIsReportedAndKeptAside)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        int rows; // the take-backs that still run
    };
    const Case cases[] = {
        {"not JSON", QByteArray("{\"takeBacks\": [{\"steps\": [", 26), 0},
        {"one take-back unreadable",
         QByteArray(R"json({"takeBacks": [{"steps": [{"sql": "INSERT INTO broadcast (Mensagem) VALUES (?)",
             "values": [{"type": "QString", "value": "C"}], "evidence": "writesIn", "what": "C"}],
             "untouched": {"sql": "", "values": []}, "committed": true},
             {"steps": [{"sql": "DELETE FROM broadcast", "values": [{"type": "QNoSuchType", "value": "1"}],
             "evidence": "writesIn"}], "untouched": {"sql": "", "values": []}}]})json"),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::runQuery(QStringLiteral("DELETE FROM broadcast"));
        const QString path = UnsettledWrites::filePath();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.content) == c.content.size());
        file.close();
        restart();
        UnsettledWrites::settle();

        EXPECT_EQ(messagesWritten(), c.rows);
        EXPECT_FALSE(QFile::exists(path));
        const QStringList aside = QDir(db.folder()).entryList({QFileInfo(path).fileName() + QStringLiteral(".ilegivel-*")});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(QDir(db.folder()).filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);
        kept.remove();
        EXPECT_TRUE(folder.errorLog().last().contains(path)) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    }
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

} // namespace
