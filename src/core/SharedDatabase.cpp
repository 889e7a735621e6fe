/*
 * Tracks which folders, main or second, the shared connection is open on, in a file-wide state
 * that openAtStartup sets and close() clears. openAtStartup opens the main folder and checks the
 * history table. TrocaBancoDeDados switches between the main and second folders only when a second
 * name was configured. If the new database fails its checks, the old connection is kept.
 */
#include "core/SharedDatabase.h"

#include "core/Database.h"
#include "core/HistoryAppend.h"
#include "core/Screen.h"
#include "core/SettingKeys.h"
#include "core/SettingsRow.h"

namespace core {

namespace {

struct Place
{
    QString dataFolder;
    QString photoFolder;
    bool second = false;
};

struct State
{
    Place place;
    bool secondConfigured = false;
};

State state;

QString secondFolderName()
{
    return key::SecondDatabaseName.value().trimmed();
}

Place mainPlace()
{
    return {key::DataFolder.folder(), key::PhotoFolder.folder(), false};
}

void openOn(const QString &dataFolder)
{
    QString error;
    if (!Database::open(dataFolder, &error))
        throw DatabaseError(error, ErrorNumber::CannotOpenDatabase);
}

} // namespace

bool SharedDatabase::openAtStartup(QString *error)
{
    // Whether a second database may be switched to is fixed here, from a non-blank name setting,
    // until the next openAtStartup.
    state = {mainPlace(), !secondFolderName().isEmpty()};
    try {
        openOn(state.place.dataFolder);
        HistoryAppend::check();
    } catch (const DatabaseError &failure) {
        // A failed check leaves no open connection behind, so the caller sees a clean failure.
        Database::close();
        if (error)
            *error = failure.description();
        return false;
    }
    return true;
}

void SharedDatabase::close()
{
    Database::close();
    state = {};
}

QString SharedDatabase::PastaBancoDados()
{
    return state.place.dataFolder;
}

QString SharedDatabase::PastaFotos()
{
    return state.place.photoFolder;
}

bool SharedDatabase::SegundoBancoAtivo()
{
    return state.secondConfigured;
}

bool SharedDatabase::SegundoBancoAberto()
{
    return state.place.second;
}

void SharedDatabase::TrocaBancoDeDados(bool banco1, Screen &screen)
{
    if (!state.secondConfigured)
        return;
    const QString name = secondFolderName();
    const Place target =
        banco1 ? mainPlace()
               : Place{QString(state.place.dataFolder).replace(FolderWord, name, Qt::CaseInsensitive),
                       QString(state.place.photoFolder).replace(FolderWord, name, Qt::CaseInsensitive), true};
    // The new database is proven whole before anything points at it.
    int line = 150;
    try {
        openOn(target.dataFolder);
        // line records the step reached when a check throws and is shown in the message.
        try {
            line = 160;
            HistoryAppend::check();
            line = 170;
            checkSettingsTable();
        } catch (const DatabaseError &) {
            // Reopens the folder in use before rethrowing, so the station goes on with its
            // previous database.
            Database::open(state.place.dataFolder);
            throw;
        }
    } catch (const DatabaseError &failure) {
        screen.MostraMensagem(
            QStringLiteral("Falha na troca de banco de dados: %1 - %2 na linha %3")
                .arg(QString::number(failure.number()), failure.description(), QString::number(line)));
        return;
    }
    // The state changes only after every check passed; the label then shows DATA1 or DATA2 for the
    // folder now open.
    state.place = target;
    screen.setLabel(Screen::Label::Tpo, target.second ? QStringLiteral("DATA2") : QStringLiteral("DATA1"));
}

} // namespace core
