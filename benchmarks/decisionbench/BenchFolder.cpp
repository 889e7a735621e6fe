/*
 * Builds a throwaway station folder beside the generated database for one benchmark target. It
 * creates the data, photo and release folders, then either copies the database into the data
 * folder or writes the server's keys. It also writes the partners' id files and fills "acesso.ini"
 * with the folder paths and the manifest's settings, every key going through set(). makeCurrent()
 * points the program at the folder. The destructor undoes that only while the folder is still
 * current, and the temporary directory is then removed with its member.
 */
#include "decisionbench/BenchFolder.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/files/IniFile.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "data/Population.h"
#include "data/ScenarioManifest.h"
#include "decisionbench/BenchFailure.h"
#include "support/MariaDbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace decisionbench {

// Beside the generated file, so the copy lives on the same disk.
BenchFolder::BenchFolder(const QString &databaseFile, const benchdata::ScenarioManifest &manifest,
                         const std::optional<core::DatabaseServer> &server)
    : m_folder(QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral("station-XXXXXX")))
{
    // QTemporaryDir replaces the XXXXXX with random characters. Creation fails, for example, when
    // the database's folder cannot be written.
    if (!m_folder.isValid())
        fail(QStringLiteral("cannot make a station folder beside %1").arg(databaseFile));
    const QString data = makeDir(QStringLiteral("dados"));
    // With a server nothing is copied, but the data folder still receives the partners' id files
    // below.
    if (server)
        useServer(*server);
    else
        copyDatabase(databaseFile, data);
    writePartnerIds(data);
    set(core::key::DataFolder.name(), data);
    set(core::key::PhotoFolder.name(), makeDir(QStringLiteral("fotos")));
    set(core::key::ReleaseFolder.name(), makeDir(QStringLiteral("liberacao")));
    // What the start-up leaves in the check-in tolerance keys.
    set(core::key::checkinTolerance(0).name(), QStringLiteral("15"));
    set(core::key::checkinTolerance(1).name(), QStringLiteral("15"));
    // The manifest's settings are written last, so any of them overrides a key set above.
    for (const auto &[key, value] : manifest.stationSettings())
        set(QString::fromStdString(key), QString::fromStdString(value));
}

BenchFolder::~BenchFolder()
{
    // Only a folder that is still current is released, so destroying one that another folder has
    // since replaced leaves that other folder's program setting and database alone.
    if (core::programFolder() != m_folder.path())
        return;
    // The database is closed while its files still exist. The QTemporaryDir member is destroyed
    // after this body and deletes the folder.
    core::Database::close();
    core::setProgramFolder({});
}

void BenchFolder::copyDatabase(const QString &databaseFile, const QString &dataFolder)
{
    const QString workingCopy = QDir(dataFolder).filePath(core::Database::FileName);
    if (!QFile::copy(databaseFile, workingCopy))
        fail(QStringLiteral("cannot copy %1").arg(databaseFile));
    // The copy's pages must be on disk before anything is timed: the station's own commits
    // would otherwise wait behind their write-back.
    QFile copy(workingCopy);
    // fdatasync needs the POSIX handle of an open file. Opening the copy read-only is enough to
    // flush the pages that QFile::copy wrote.
    if (!copy.open(QIODevice::ReadOnly) || ::fdatasync(copy.handle()) != 0)
        fail(QStringLiteral("cannot flush %1").arg(workingCopy));
}

void BenchFolder::useServer(const core::DatabaseServer &server) const
{
    for (const auto &[key, value] : testing_support::MariaDbServer::settingsFor(server))
        set(key, value);
}

void BenchFolder::set(const QString &key, const QString &value) const
{
    // A new IniFile is made for every key, so each call writes one key of "Geral" in that file.
    core::IniFile(m_folder.filePath(QStringLiteral("acesso.ini"))).setValue(core::GeneralSection, key, value);
}

void BenchFolder::makeCurrent() const
{
    core::setProgramFolder(m_folder.path());
}

// The partners' id files give every member an id of each partner.
void BenchFolder::writePartnerIds(const QString &dataFolder)
{
    // An id is a partner's base plus the member code. Member 7 gets 100000007 at GymPass and
    // 10000000007 at TotalPass, and the second base needs qint64.
    const std::pair<const char *, qint64> partners[] = {{"GymPass", 100000000}, {"TotalPass", 10000000000}};
    for (const auto &[partner, firstId] : partners) {
        // Each file is one INI section named after the partner, with CRLF line ends and one
        // "code=id" line for each member from 1 to MemberCount.
        QByteArray text = "[" + QByteArray(partner) + "]\r\n";
        for (int code = 1; code <= benchdata::Population::MemberCount; ++code)
            text += QByteArray::number(code) + '=' + QByteArray::number(firstId + code) + "\r\n";
        // dataFolder ends in '/', as makeDir returns it, so this gives a path like
        // "…/dados/GymPass.ini".
        QFile file(dataFolder + QLatin1String(partner) + QStringLiteral(".ini"));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
}

QString BenchFolder::makeDir(const QString &name) const
{
    if (!QDir(m_folder.path()).mkpath(name))
        fail(QStringLiteral("cannot make %1").arg(m_folder.filePath(name)));
    // The trailing '/' lets callers append file names directly, as writePartnerIds does.
    return m_folder.filePath(name) + QLatin1Char('/');
}

} // namespace decisionbench
