#pragma once

#include "core/database/DatabaseServer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace core {

class Screen;
class SettingKey;

// The shared database of the station and the folders that go with it: the main database of
// the data folder ("Banco de Dados") and, when configured, a second one whose folders are the
// main ones with the word "ZIZA" replaced by the folder name its own setting gives. With a
// server ("Servidor do banco de dados") the main database is "Nome do banco de dados" on it and
// the second one the database of that same name on the same server; the folders still hold
// every other file and switch as they do without a server.
// Folders keep the case written in the settings and end with "/". The station owns one and
// hands it to every part that reads the folders or switches the database.
class SharedDatabase
{
public:
    SharedDatabase() = default;
    // The database it opened closes with it: its statements go before the program's end.
    ~SharedDatabase();
    SharedDatabase(const SharedDatabase &) = delete;
    SharedDatabase &operator=(const SharedDatabase &) = delete;

    static inline const QString FolderWord = QStringLiteral("ZIZA");

    // Start-up: reads the folders and the second-database key, opens the main database, checks
    // its history table and runs the take-backs an earlier run left (core::UnsettledWrites; what
    // their files hold for the status line is in UnsettledWrites::takeNotices()). False with the reason in error and, in failedKeys, the
    // settings that hold what failed; the start-up ends then.
    bool openAtStartup(QString *error = nullptr, QList<const SettingKey *> *failedKeys = nullptr);

    // Closes the database and forgets its folders and the take-backs read (they stay in their files).
    void close();

    QString PastaBancoDados() const;
    QString PastaFotos() const;
    bool SegundoBancoAtivo() const;  // a second database is configured
    bool SegundoBancoAberto() const; // the open database is the second one

    // banco1 true: the main database, false: the second. Without a second database nothing
    // changes. On success LblTpo shows "DATA1" or "DATA2". A failure shows "Falha na troca de
    // banco de dados: ..." on the screen and leaves folders, label, flag and the open database
    // all as they were.
    void TrocaBancoDeDados(bool banco1, Screen &screen);

private:
    struct Place
    {
        QString dataFolder;
        QString photoFolder;
        bool second = false;
        QString serverDatabase; // with a server: the database on it
    };

    Place mainPlace() const;
    // The databases besides the open one whose take-backs the station may keep in its folder.
    QStringList otherDatabases() const;
    // Opens the database of place; throws DatabaseError, with what a server's failure points
    // at in fault.
    void openOn(const Place &place, ServerFault *fault = nullptr) const;

    Place m_place;
    bool m_opened = false;
    bool m_secondConfigured = false;
    std::optional<DatabaseServer> m_server;
};

} // namespace core
