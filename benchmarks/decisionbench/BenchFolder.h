#pragma once

#include "core/database/DatabaseServer.h"

#include <QTemporaryDir>
#include <optional>

namespace benchdata {
class ScenarioManifest;
}

namespace decisionbench {

// A station folder for one run: a working copy of a generated database in its data folder
// (or, with a server, the keys of the gym's database on it) with the partners' id files, the
// photo and release folders, and "acesso.ini" with the keys the manifest's scenarios assume.
// The generated file itself is never written.
class BenchFolder
{
public:
    // Throws std::runtime_error when the folder or the copy cannot be made.
    BenchFolder(const QString &databaseFile, const benchdata::ScenarioManifest &manifest,
                const std::optional<core::DatabaseServer> &server = std::nullopt);
    ~BenchFolder();
    BenchFolder(const BenchFolder &) = delete;
    BenchFolder &operator=(const BenchFolder &) = delete;

    QString path() const { return m_folder.path(); }
    // Writes a key of the section "Geral" of its "acesso.ini".
    void set(const QString &key, const QString &value) const;
    // Makes it the program folder; the destructor undoes that and closes its database.
    void makeCurrent() const;

private:
    QString makeDir(const QString &name) const;
    static void copyDatabase(const QString &databaseFile, const QString &dataFolder);
    void useServer(const core::DatabaseServer &server) const;
    static void writePartnerIds(const QString &dataFolder);

    QTemporaryDir m_folder;
};

} // namespace decisionbench
