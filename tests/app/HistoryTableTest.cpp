#include "app/DecisionServices.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "support/FileSizeLimit.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A decision's row the database cannot take now is not dropped in silence: each one is
// logged with the count of rows that had to wait.
TEST(HistoryTable, EveryRowLeftWaitingIsLoggedAndCounted)
{
    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    core::runQuery(QStringLiteral("DROP TABLE \"HISTÓRICO\""));
    handoff::HistoryRecord record;
    HistoryTable history{record};

    history.GravaHistorico(QStringLiteral("Aluno barrado"), QStringLiteral("7"), {}, {});
    core::Clock::advance(2);
    history.writeKept(history.keep(QStringLiteral("Acesso de aluno"), QStringLiteral("8"), {}, {}, core::Clock::now()));

    EXPECT_EQ(history.rowsWaited(), 2);
    QStringList waited;
    core::flushErrorLog();
    const core::IniFile ini(folder.iniPath());
    for (const QString &key : ini.keys(core::ErrorLogSection)) {
        const QString line = ini.value(core::ErrorLogSection, key).value_or(QString());
        if (line.contains(QStringLiteral("aguarda no diário")))
            waited << line;
    }
    EXPECT_EQ(waited.size(), 2);
    EXPECT_TRUE(waited.last().contains(QStringLiteral("(2 até agora)"))) << waited.last().toStdString();
}

// A row the database refused whose journal line the disk refused too (here a file-size limit at
// the journal's size) is said to wait only in memory, not in the journal.
TEST(HistoryTable, ARowTheJournalsFileRefusedIsSaidToWaitOnlyInMemory)
{
    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    core::runQuery(QStringLiteral("DROP TABLE \"HISTÓRICO\""));
    handoff::HistoryRecord record;
    HistoryTable history{record};

    history.GravaHistorico(QStringLiteral("Aluno barrado"), QStringLiteral("7"), {}, {});
    {
        const testing_support::FileSizeLimit fullDisk(
            QFileInfo(db.folder() + handoff::HistoryJournal::fileName()).size());
        core::Clock::advance(2);
        history.GravaHistorico(QStringLiteral("Aluno barrado"), QStringLiteral("8"), {}, {});
    }

    const QStringList waited = folder.errorLog().filter(QStringLiteral("linha do histórico não gravada agora"));
    ASSERT_EQ(waited.size(), 2) << folder.errorLog().join(u'\n').toStdString();
    EXPECT_TRUE(waited[0].contains(QStringLiteral("aguarda no diário (1 até agora)"))) << waited[0].toStdString();
    EXPECT_TRUE(waited[1].contains(QStringLiteral("aguarda só na memória"))
                && waited[1].contains(QStringLiteral("(2 até agora, 1 só na memória)")))
        << waited[1].toStdString();
}

} // namespace
