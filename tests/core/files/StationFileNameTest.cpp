#include "core/files/StationFileName.h"
#include "core/files/StationFolder.h"
#include "support/StationFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::StationFolder;

namespace {

QString journalName()
{
    return core::stationFileName(QStringLiteral("historico-pendente"), QStringLiteral("servidor:3306/academia"),
                                 QStringLiteral(".jsonl"));
}

// A station folder reached through a link names its files as reached by its own path: a run
// started one way finds what a killed run started the other way left.
TEST(StationFileName, OneFolderHasOneNameHoweverItIsReached)
{
    StationFolder folder;
    const QString real = folder.path();
    const QString byItsPath = journalName();
    QTemporaryDir links;
    const QString link = QDir(links.path()).filePath(QStringLiteral("estacao"));
    ASSERT_TRUE(QFile::link(real, link));

    core::setProgramFolder(link);
    const QString byTheLink = journalName();
    core::setProgramFolder(QDir(link).filePath(QStringLiteral("../estacao/.")));
    const QString spelledOtherwise = journalName();
    core::setProgramFolder(real);

    EXPECT_EQ(byTheLink, byItsPath);
    EXPECT_EQ(spelledOtherwise, byItsPath);
}

// A folder reached without links keeps the name earlier versions gave its files.
TEST(StationFileName, AFolderWithoutLinksKeepsItsName)
{
    StationFolder folder;
    const QString real = QDir(folder.path()).canonicalPath();
    core::setProgramFolder(real);
    const QString folderHash =
        QString::fromLatin1(QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    const QString name = journalName();
    core::setProgramFolder(folder.path());
    EXPECT_TRUE(name.startsWith(QStringLiteral("historico-pendente-"))) << name.toStdString();
    EXPECT_TRUE(name.contains(QLatin1Char('-') + folderHash + QLatin1Char('-'))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".jsonl"))) << name.toStdString();
}

} // namespace
