/*
 * Opens the station's database, on a server or in a data folder, at start-up, and switches between
 * the main and a second database at run time. openAtStartup stores the server, the current place
 * and whether a second database is configured; the accessors and TrocaBancoDeDados read that
 * state, and close clears it. A failed open is reported as text plus the setting keys to correct.
 */
#include "core/database/SharedDatabase.h"

#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/database/HistoryAppend.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SettingsRow.h"
#include "core/database/JournalledWrites.h"
#include "core/database/UnsettledWrites.h"

#include <QFileInfo>

namespace core {

namespace {

QString secondFolderName()
{
    return key::SecondDatabaseName.value().trimmed();
}

// The settings that hold what a server's fault points at.
QList<const SettingKey *> keysOf(ServerFault fault)
{
    // ServerFault::Server, and any value not listed, points at the server address setting.
    switch (fault) {
    case ServerFault::Database:
        return {&key::DatabaseName};
    case ServerFault::Account:
        return {&key::DatabaseUser, &key::DatabasePassword};
    case ServerFault::AccountOnDatabase:
        return {&key::DatabaseName, &key::DatabaseUser, &key::DatabasePassword};
    case ServerFault::Certificate:
        return {&key::DatabaseCaFile};
    case ServerFault::Server:
        break;
    }
    return {&key::DatabaseServer};
}

} // namespace

SharedDatabase::Place SharedDatabase::mainPlace() const
{
    // The main place is never the second; with no server its server database name is empty.
    return {key::DataFolder.folder(), key::PhotoFolder.folder(), false, m_server ? m_server->database : QString()};
}

void SharedDatabase::openOn(const Place &place, ServerFault *fault) const
{
    QString error;
    const bool opened = m_server
                            ? Database::openServer(m_server->on(place.serverDatabase), place.dataFolder, &error, fault)
                            : Database::open(place.dataFolder, &error);
    if (!opened)
        throw DatabaseError(error, ErrorNumber::CannotOpenDatabase);
}

bool SharedDatabase::openAtStartup(QString *error, QList<const SettingKey *> *failedKeys)
{
    m_server = DatabaseServer::fromSettings();
    m_place = mainPlace();
    m_secondConfigured = !secondFolderName().isEmpty();
    // Server is the blame when the open fails without openServer setting fault.
    ServerFault fault = ServerFault::Server;
    try {
        openOn(m_place, &fault);
        HistoryAppend::check();
    } catch (const DatabaseError &failure) {
        // Open but without the station's tables: the engine's own text would name only the table.
        const bool open = Database::isOpen();
        // The database still being open after a failure means the open worked and
        // HistoryAppend::check failed, so the database setting is blamed.
        const QString reason =
            open ? QStringLiteral("%1: o banco de dados não tem a tabela \"HISTÓRICO\"").arg(Database::shownPlace())
                 : failure.description();
        Database::close();
        if (error)
            *error = reason;
        if (failedKeys) {
            // For a folder database only the data folder setting is named.
            if (!m_server)
                *failedKeys = {&key::DataFolder};
            else
                *failedKeys = keysOf(open ? ServerFault::Database : fault);
        }
        return false;
    }
    // Only a successful open is closed again by the destructor.
    m_opened = true;
    // What an earlier run could not take back goes before anything else is decided; a file or a
    // journal of a database the station never opens is named.
    UnsettledWrites::settle();
    UnsettledWrites::reportOtherFiles(otherDatabases());
    JournalledWrites::reportOtherFiles(otherDatabases());
    return true;
}

QStringList SharedDatabase::otherDatabases() const
{
    if (!m_server || !m_secondConfigured)
        return {};
    // The second database is on the same server: named as the server names the main one, and as
    // its address was written before that.
    const QString name = secondFolderName();
    const QString identity = Database::identity();
    // For example an identity a/b/main with a second name seg gives a/b/seg; an identity without a
    // slash gives the bare name.
    return {identity.left(identity.lastIndexOf(QLatin1Char('/')) + 1) + name, m_server->on(name).place()};
}

SharedDatabase::~SharedDatabase()
{
    if (m_opened)
        close();
}

void SharedDatabase::close()
{
    UnsettledWrites::close();
    Database::close();
    m_opened = false;
    m_place = {};
    m_secondConfigured = false;
    m_server.reset();
}

QString SharedDatabase::PastaBancoDados() const
{
    return m_place.dataFolder;
}

QString SharedDatabase::PastaFotos() const
{
    return m_place.photoFolder;
}

bool SharedDatabase::SegundoBancoAtivo() const
{
    return m_secondConfigured;
}

bool SharedDatabase::SegundoBancoAberto() const
{
    return m_place.second;
}

void SharedDatabase::TrocaBancoDeDados(bool banco1, Screen &screen)
{
    if (!m_secondConfigured)
        return;
    const QString name = secondFolderName();
    // The second place swaps FolderWord, in any letter case, for the second name in both folder
    // paths and uses that name as the server database.
    const Place target =
        banco1 ? mainPlace()
               : Place{QString(m_place.dataFolder).replace(FolderWord, name, Qt::CaseInsensitive),
                       QString(m_place.photoFolder).replace(FolderWord, name, Qt::CaseInsensitive), true, name};
    // The new database is proven whole before anything points at it.
    int line = 150;
    // Step 150 stays the one reported when openOn itself throws.
    try {
        openOn(target);
        try {
            line = 160;
            HistoryAppend::check();
            line = 170;
            checkSettingsTable();
        } catch (const DatabaseError &) {
            // The previous place is reopened so the station keeps working; errors of that reopen
            // go to trapErrors and the first failure is rethrown to be shown.
            trapErrors(QStringLiteral("TrocaBancoDeDados"), [this] { openOn(m_place); });
            throw;
        }
    } catch (const DatabaseError &failure) {
        screen.MostraMensagem(
            QStringLiteral("Falha na troca de banco de dados: %1 - %2 na linha %3")
                .arg(QString::number(failure.number()), failure.description(), QString::number(line)));
        return;
    }
    // The place changes only after the new database passed both checks.
    m_place = target;
    // The same label carregaConfiguracoes fills with the release time now shows which database is
    // open.
    screen.setLabel(Screen::Label::Tpo, target.second ? QStringLiteral("DATA2") : QStringLiteral("DATA1"));
}

} // namespace core
