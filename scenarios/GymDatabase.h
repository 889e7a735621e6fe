#pragma once

#include "DayFolder.h"

#include "support/MariaDbServer.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace scenarios {

// Where the day's gym lives: the SQLite file of the station's data folder, or a database on a
// MariaDB server of the runner's own, made from the generated gym. The runner's own connections
// (the management program, the watch on the history, the recounts) open through it and write
// their statements as SQLite reads them; sql() gives a statement as the gym's engine reads it.
class GymDatabase
{
public:
    // The file of the station's folder.
    explicit GymDatabase(const DayFolder &folder);
    // A server started in serverFolder, holding the generated gym. Throws std::runtime_error.
    GymDatabase(const QString &serverFolder, const QString &generatedGym);
    ~GymDatabase();
    GymDatabase(const GymDatabase &) = delete;
    GymDatabase &operator=(const GymDatabase &) = delete;

    bool onServer() const { return m_server.has_value(); }
    QString place() const; // the file, or "host:port/database"
    quint16 serverPort() const { return m_server ? m_server->port : 0; }
    // The keys of section "Geral" that lead a station to the server; none for the file.
    DayFolder::Settings settings() const;

    // Write: waits the station's busy timeout for the file's write lock. Watch: reads only and
    // gives up on a locked file at once, to read next time.
    enum class Use { Write, Watch };
    // A connection under name, not yet opened; remove it with QSqlDatabase::removeDatabase.
    QSqlDatabase addConnection(const QString &name, Use use = Use::Write) const;
    // Opens db afresh, on the server in the station's session; false with db's error.
    bool open(QSqlDatabase &db) const;
    QString sql(const QString &statement) const;

    // The server stopped, as a crash or a restart of its PC stops it, and started again on
    // what it holds. False with the reason in error.
    bool stopServer(QString *error);
    bool startServer(QString *error);
    // The server process stopped (SIGSTOP) where it is, as a server that stops answering is:
    // connections stay open and new ones are taken, but nothing answers until it resumes.
    bool stallServer(QString *error);
    bool resumeServer(QString *error);

private:
    QString m_file;
    std::optional<testing_support::MariaDbServer> m_server;
};

} // namespace scenarios
