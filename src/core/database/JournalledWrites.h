#pragma once

#include "core/database/JournalFile.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace core {

// The journals a station keeps in a data folder, by the stem of their files' names.
inline const QString HistoryJournalStem = QStringLiteral("historico-pendente");
inline const QString PartnerPassJournalStem = QStringLiteral("passes-pendentes");

// A text of a record: a null text (Null in the database) stays null across the file.
QJsonValue journalText(const QString &text);
QString journalTextOf(const QJsonValue &value);
// A day of a record, "yyyy-MM-dd"; invalid when it is not one.
QString journalDay(const QDate &day);
QDate journalDayOf(const QJsonValue &value);

// Writes to the shared database kept in a JournalFile until the database took them: each record
// is in the file before add() returns, and leaves it once its write is known to be committed. A
// held record waits for release(); every other one is due at once. A record kept in memory
// (hold()) reaches the file only when it is released, so that a run killed before then leaves
// nothing of it. A record the file refused waits in memory for appendRefused() (or the next
// record), which appends it once space is back. writeDue() writes the due
// records in order, each once; the rest wait for the next call. The records a killed run left
// behind are due when the file is read, each written only where it is missing, as its write may
// have gone in; one kept while the server was lost and never sent since is written as it is, so
// that rows alike in every value (one member thrice in a second) are all written. Every station keeps a file of its own in the data folder, named after its host and
// its program folder and, on a server, after the database as the server names itself, so that
// another spelling of the server's address finds the same file.
class JournalledWrites
{
public:
    struct Entry
    {
        qint64 id = 0;
        QJsonObject record; // with its "id"
        bool held = false;
        bool maybeWritten = false; // an earlier write may have been committed: written only if missing
        bool onDisk = true;        // false: kept in memory by hold() until released
        bool refused = false;      // the file would not take its record: only in memory until it does
        bool unsent = false;       // kept while the server was lost, and never sent since, as the file says
    };
    // Writes one record to the open database; throws DatabaseError.
    using Write = std::function<void(const QJsonObject &record, bool maybeWritten)>;
    using Readable = std::function<bool(const QJsonObject &record)>;
    // Whether a record's write opens a transaction of its own: it waits while another is open.
    using OwnTransaction = std::function<bool(const QJsonObject &record)>;

    // The database the open connection's records belong to: on a server, its database as the
    // server names it ("host:port/name"); empty on SQLite.
    static QString openDatabase();
    // The station's file of stem for database (empty: the folder's SQLite file).
    static QString fileName(const QString &stem, const QString &database);
    // Names in the error log the station's journals in the open database's folder that belong to
    // neither the open database nor any of databases ("host:port/name"); they are left alone.
    static void reportOtherFiles(const QStringList &databases);

    // Reads what an earlier run left in folder's file of stem for database (see JournalFile for
    // the rest), and takes over the records of the open database's file named by its address as
    // typed, as files were named before. Without a folder, the records are kept in memory only.
    JournalledWrites(const QString &folder, const QString &stem, const QString &database, const QString &procedure,
                     const QString &lostText, DiskSync &sync, Write write, const Readable &readable = {},
                     OwnTransaction ownTransaction = {});

    const QString &path() const { return m_file.path(); }
    const QList<Entry> &entries() const { return m_entries; }

    // Keeps the record (its "id" added); returns its id.
    qint64 add(QJsonObject record, bool held);
    // Keeps the record held, in memory only; returns its id.
    qint64 hold(QJsonObject record);
    // The held record is due; one kept in memory goes to the file now, with `more` added to it.
    void release(qint64 id, const QJsonObject &more = {});
    void drop(qint64 id); // the held record is never to be written
    bool hasDue() const;

    // Appends the records the file refused before, if any; their refusal was logged.
    void appendRefused();
    // The station's close: appendRefused() once more, then the error log names, in noun
    // ("registro(s) do histórico"), the records that wait in the file for the next run and those
    // only in memory, lost with the program.
    void close(const QString &noun);
    // The records waiting that the file would not take: only in memory until it does.
    qsizetype refusedByFile() const;

    // Writes the due records. Those written inside a transaction someone else opened on SQLite
    // stay until a write outside one finds them there. Throws DatabaseError when the database
    // refuses one; that one and those after it wait.
    void writeDue();

private:
    // Marks a record kept while the server is lost; whether it did.
    static bool markIfUnsent(QJsonObject &record);
    void adopt(const QString &folder, const QString &stem, const QString &procedure, DiskSync &sync,
               const Readable &readable);
    // Appends the record to the file; entry is marked by what the file did.
    void record(Entry &entry);
    void appended(); // the file holds every record now
    // The records waiting that the file holds (ones kept in memory by hold() are not).
    qsizetype inFile() const;

    JournalFile m_file;
    QString m_procedure;
    Write m_write;
    OwnTransaction m_ownTransaction;
    QList<Entry> m_entries; // not yet known to be in the database
};

} // namespace core
