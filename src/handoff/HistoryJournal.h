#pragma once

#include "core/database/HistoryAppend.h"
#include "core/database/JournalledWrites.h"

#include <QList>
#include <QString>
#include <optional>

namespace handoff {

// The procedure the history's error-log lines name.
inline const QString HistoryProcedure = QStringLiteral("GravaHistorico");

// The rows of "HISTÓRICO" not yet safely in the database, kept in an append-only file beside
// it, each record written to the file before add() returns and on the disk soon after (sync's
// thread waits for the disk, not the caller): a locked database, a crash or a kill of the
// station loses none of them. A held row (a release whose member window is still open) waits
// for release(); every other row is due at once. A row kept in memory (hold()) reaches the
// file only when it is released, with what is written with it, so that a run killed before
// then leaves nothing of it. A row the file refused (a full disk) waits in memory until
// appendRefused() gets it in. writeDue() writes the due rows in order, each once; the rest wait
// for the next call. The rows a killed run left behind are due when the file is read. Every
// station keeps a file of its own, named after its host and its program folder, so stations
// that share a data folder, on one machine or several, never write or remove each other's
// rows; with a server, one for each of its databases, since the main and the second database
// may share the data folder. The file is removed once nothing in it is pending.
class HistoryJournal
{
public:
    // Reads what an earlier run left in folder's journal file. Without a folder (no database
    // was open yet) the rows are kept in memory only.
    // The server database open now, as the server names it ("host:port/name"); empty on SQLite.
    static QString openDatabase();

    // database: the server database the rows belong to, empty for the folder's SQLite file.
    HistoryJournal(const QString &folder, core::DiskSync &sync, const QString &database = openDatabase());

    static QString fileName(const QString &database = openDatabase());
    QString filePath() const { return m_writes.path(); }

    // Returns the row's id in the journal.
    qint64 add(const core::HistoryRow &row, bool held);
    // A held row kept in memory only; its id.
    qint64 hold(const core::HistoryRow &row);
    // The held row is due; one kept in memory goes to the file now, with `with`: a statement
    // written in the same transaction as the row.
    void release(qint64 id, const std::optional<core::Statement> &with = std::nullopt);
    void drop(qint64 id); // the held row is never to be written
    bool hasDue() const;

    // Appends the rows the file refused (a full disk) once it takes them.
    void appendRefused() { m_writes.appendRefused(); }
    // Rows waiting that the file would not take: only in memory until appendRefused() gets them in.
    qsizetype refusedByFile() const { return m_writes.refusedByFile(); }
    // The close: the refused rows tried once more, and what waits in the file or only in memory said.
    void close();

    // Writes the due rows to the open database. Rows written inside a transaction someone else
    // opened stay in the journal until a write outside one finds them there. Throws
    // DatabaseError when the database refuses a row; that row and the ones after it wait.
    void writeDue();

private:
    core::JournalledWrites m_writes;
};

} // namespace handoff
