#include "core/database/JournalFile.h"

#include "core/ProgramExit.h"
#include "core/files/DiskSync.h"
#include "support/SlowDisk.h"
#include "support/FileSizeLimit.h"
#include "support/StationFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using core::JournalFile;
using testing_support::StationFolder;

QJsonObject member(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("nome"), name}};
}

QStringList waitingNames(JournalFile &file)
{
    QStringList names;
    for (const JournalFile::Waiting &waiting : file.read())
        names << waiting.record.value(QStringLiteral("nome")).toString();
    return names;
}

// A record is whole on its own line whatever became of the one before: one a killed run left
// half written, or one the full disk (here a file-size limit) took only in part. The record the
// disk refused goes with the next one once space is back.
TEST(JournalFile, ACutLineNeverTakesTheNextRecordWithIt)
{
    enum class Cut { ByAKill, ByAFullDisk };
    for (const Cut cut : {Cut::ByAKill, Cut::ByAFullDisk}) {
        SCOPED_TRACE(cut == Cut::ByAKill ? "a kill" : "a full disk");
        StationFolder folder;
        const QString path = folder.file(QStringLiteral("diario.jsonl"));
        core::DiskSync sync;
        QStringList expected = {QStringLiteral("Ana")};
        {
            JournalFile first(path, QStringLiteral("Teste"), {}, sync);
            first.record(member(first.nextId(), QStringLiteral("Ana")), true);
            if (cut == Cut::ByAKill) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write(R"({"id":2,"nome":"Bi)");
            } else {
                const qint64 before = QFileInfo(path).size();
                {
                    const testing_support::FileSizeLimit fullDisk(before + 10);
                    EXPECT_FALSE(first.record(member(first.nextId(), QStringLiteral("Bia")), true));
                }
                EXPECT_EQ(QFileInfo(path).size(), before) << "the part written is cut back";
                EXPECT_TRUE(first.record(member(first.nextId(), QStringLiteral("Caio")), true));
                expected << QStringLiteral("Bia") << QStringLiteral("Caio");
            }
        }
        if (cut == Cut::ByAKill) {
            JournalFile nextRun(path, QStringLiteral("Teste"), {}, sync);
            EXPECT_EQ(waitingNames(nextRun), expected);
            EXPECT_TRUE(nextRun.record(member(nextRun.nextId(), QStringLiteral("Caio")), true));
            expected << QStringLiteral("Caio");
        }

        JournalFile restarted(path, QStringLiteral("Teste"), {}, sync);
        EXPECT_EQ(waitingNames(restarted), expected);
    }
}

// A settled file that cannot go is named in the error log.
TEST(JournalFile, ARemovalThatFailsIsLogged)
{
    StationFolder folder;
    const QString path = folder.makeDir(QStringLiteral("diario.jsonl"));
    folder.makeDir(QStringLiteral("diario.jsonl/dentro"));
    {
        core::DiskSync sync;
        JournalFile file(path, QStringLiteral("Teste"), {}, sync);
        file.removeIfSettled(true);
    }
    const QStringList failed = folder.errorLog().filter(QStringLiteral("Falha ao remover"));
    ASSERT_EQ(failed.size(), 1) << folder.errorLog().join(u'\n').toStdString();
    EXPECT_TRUE(failed[0].contains(path)) << failed[0].toStdString();
}

// At the close a journal's disk that does not answer is waited for its bound only, and the error
// log names exactly what did not reach the disk: the new journal with its folder, then the
// settlement's removal of the other journal.
TEST(JournalFile, AtTheCloseWhatDidNotReachTheDiskIsNamed)
{
    StationFolder folder;
    const QString path = folder.file(QStringLiteral("diario.jsonl"));
    const QString settled = folder.file(QStringLiteral("acertado.jsonl"));
    folder.writeFile(QStringLiteral("acertado.jsonl"), "{\"id\":1}\n{\"done\":1}\n");
    testing_support::SlowDisk disk; // outlives the thread that the close keeps
    const QString what = QStringLiteral("o diário do teste");
    {
        core::DiskSync sync(disk.sync());
        JournalFile file(path, QStringLiteral("Teste"), {}, sync);
        ASSERT_TRUE(file.record(member(file.nextId(), QStringLiteral("Ana")), true));
        ASSERT_TRUE(disk.waitForASync());
        JournalFile(settled, QStringLiteral("Teste"), {}, sync).read();
        core::endJournalSync(sync, QStringLiteral("Teste"), what, std::chrono::milliseconds(50));
    }
    const QStringList log = folder.errorLog();
    disk.letGo();
    QDeadlineTimer limit(std::chrono::seconds(10));
    while (core::leftRunning().contains(what) && !limit.hasExpired())
        std::this_thread::yield();
    ASSERT_FALSE(core::leftRunning().contains(what));

    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], QStringLiteral("(0) Sem resposta do disco em 0.05 s no fim do programa; não chegou ao disco: "
                                     "%1 e sua pasta; a remoção de %2. O que foi escrito está com o sistema; uma "
                                     "queda de energia pode perdê-lo :: Teste")
                          .arg(path, settled));
}

} // namespace
