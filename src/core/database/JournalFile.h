#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

namespace core {

class DiskSync;

// An append-only file of records, one JSON object a line, each kept until it is settled: a
// record {"id": n, ...}, then {"done": n} once it is. Every line is with the system when record()
// returns, so a kill of the program loses none. A line is whole or not there: an append the file
// would not take whole (a full disk) is cut back off it, and a line a kill or a failed cut left
// half written is closed before the next one. A record the file would not take waits in memory
// for appendRefused() or the next record, whichever comes first. Once nothing in it waits the
// file is emptied in place, and it goes at the end of the object that settled it: a removal under
// way while the station runs would hold the next record's append until it ended. An empty path
// keeps nothing on disk.
class JournalFile
{
public:
    struct Waiting
    {
        qint64 id = 0;
        QJsonObject record;
        bool sent = false; // a {"sent": id} line followed it
    };

    // procedure: what its error-log lines name; lostText: what a failed write adds to its line.
    JournalFile(QString path, QString procedure, QString lostText, DiskSync &sync);
    // A file settled and not written since is removed, after the syncs asked before.
    ~JournalFile();
    JournalFile(JournalFile &&other) noexcept; // the end's removal goes with it
    JournalFile &operator=(JournalFile &&) = delete;

    const QString &path() const { return m_path; }

    // The records an earlier run left unsettled, in order. Lines that are neither a record nor a
    // settlement, and records that `readable` refuses, are counted in one error-log line.
    QList<Waiting> read(const std::function<bool(const QJsonObject &)> &readable = {});

    // A new record's id.
    qint64 nextId() { return m_nextId++; }
    // Appends the object, after those the file would not take before; durable: on the disk soon
    // after, through the sync. False, logged, when the file would not take it.
    bool record(const QJsonObject &object, bool durable);
    void settle(qint64 id, bool durable) { record({{QStringLiteral("done"), id}}, durable); }
    // The record's write is about to leave for the first time (see JournalledWrites).
    void markSent(qint64 id) { record({{QStringLiteral("sent"), id}}, true); }
    // Appends the lines the file would not take before, if any; logged once they are in. True
    // when none is left waiting.
    bool appendRefused();
    bool hasRefused() const { return !m_unwritten.isEmpty(); }
    // With nothing waiting any more, the file is emptied, and goes at the end.
    void removeIfSettled(bool nothingWaits);

private:
    // Appends what waits in m_unwritten, whole or not at all.
    bool appendUnwritten();

    QString m_path;
    QString m_procedure;
    QString m_lostText;
    DiskSync &m_sync;
    qint64 m_nextId = 1;
    bool m_endsMidLine = false; // the file's last line may be half written
    QByteArray m_unwritten;     // lines the file would not take, in order, and the one being appended
    bool m_unwrittenDurable = false;
    bool m_settled = false; // nothing in the file waits: it goes at the end
};

// The close of a journal's own disk thread: its syncs and removals wait at most bound (the
// close's own deadline cuts it: core::closeWait()); an error-log line under procedure names each
// one that did not reach the disk in it, and the thread, left inside the disk, is called what
// when the process ends without it.
inline constexpr std::chrono::seconds JournalSyncEndWait(2);
void endJournalSync(DiskSync &sync, const QString &procedure, const QString &what,
                    std::chrono::milliseconds bound = JournalSyncEndWait);

} // namespace core
