#include "decisionbench/BenchFolder.h"

#include "core/ConfigStore.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/SharedDatabase.h"
#include "data/ScenarioManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include <unistd.h>

namespace decisionbench {

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

// Beside the generated file, so the copy lives on the same disk.
BenchFolder::BenchFolder(const QString &databaseFile, const benchdata::ScenarioManifest &manifest)
    : m_folder(QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral("station-XXXXXX")))
{
    if (!m_folder.isValid())
        fail(QStringLiteral("cannot make a station folder beside %1").arg(databaseFile));
    const QString data = makeDir(QStringLiteral("dados"));
    const QString workingCopy = QDir(data).filePath(core::Database::FileName);
    if (!QFile::copy(databaseFile, workingCopy))
        fail(QStringLiteral("cannot copy %1").arg(databaseFile));
    // The copy's pages must be on disk before anything is timed: the station's own commits
    // would otherwise wait behind their write-back.
    QFile copy(workingCopy);
    if (!copy.open(QIODevice::ReadOnly) || ::fdatasync(copy.handle()) != 0)
        fail(QStringLiteral("cannot flush %1").arg(workingCopy));

    set(core::SharedDatabase::DataFolderKey, data);
    set(core::SharedDatabase::PhotoFolderKey, makeDir(QStringLiteral("fotos")));
    set(QStringLiteral("Liberação"), makeDir(QStringLiteral("liberacao")));
    // What the start-up leaves in the check-in tolerance keys.
    set(QStringLiteral("Tolerancia checkin e agendamento 0"), QStringLiteral("15"));
    set(QStringLiteral("Tolerancia checkin e agendamento 1"), QStringLiteral("15"));
    for (const auto &[key, value] : manifest.stationSettings())
        set(QString::fromStdString(key), QString::fromStdString(value));
}

BenchFolder::~BenchFolder()
{
    if (core::programFolder() != m_folder.path())
        return;
    core::Database::close();
    core::setProgramFolder({});
}

void BenchFolder::set(const QString &key, const QString &value) const
{
    core::IniFile(m_folder.filePath(QStringLiteral("acesso.ini"))).setValue(core::GeneralSection, key, value);
}

void BenchFolder::makeCurrent() const
{
    core::setProgramFolder(m_folder.path());
}

QString BenchFolder::makeDir(const QString &name) const
{
    if (!QDir(m_folder.path()).mkpath(name))
        fail(QStringLiteral("cannot make %1").arg(m_folder.filePath(name)));
    return m_folder.filePath(name) + QLatin1Char('/');
}

} // namespace decisionbench
