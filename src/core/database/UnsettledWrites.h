#pragma once

#include "core/database/TakeBack.h"

#include <QString>
#include <QStringList>

class QTimer;

namespace core {

class DiskSync;

// Take-backs that could not run when they were due: writes whose commit went to the server but
// whose answer never came (they may be in the database or not), and take-backs of committed
// writes the database refused for the moment. Each runs on its own evidence (TakeBack), so it
// changes something only where the writes it takes back went in.
// They are kept in a file of the station's own beside the history journal, in the data folder
// of the database they belong to (named as the journal is, "desfazer-pendente-" ... ".jsonl",
// after the database as it names itself, so that another spelling of the server's address finds
// the same file): each change is a line appended, with the system before the call returns, so a
// restart of the station finds them, and none that is done; the file is synced by the thread
// that waits for the disk (a file that holds only a take-back kept ahead mostly holds nothing
// again by the time its sync is due, AheadSyncHoldMs, and needs none), emptied in place once
// nothing is kept, and removed at the close. A file of the whole form earlier versions wrote
// (".json") is read at the start and taken over. They run as soon as the shared connection is
// open again, at start-up, before the next work that asks for them and every RetryIntervalMs
// while any is left: work that ended in an error leaves nothing in the database, whatever became
// of its answer.
// A take-back whose transaction may be on its way (its own, or the one whose writes it takes
// back) is on disk as one whose evidence decides, so that a station killed meanwhile neither
// loses it nor runs it twice. One the file refused (a full disk) is held in memory, runs from
// there all the same, and is written by its own retry every WriteRetryIntervalMs as soon as the
// file takes it, and once more at the close; only a station killed while the disk still refuses
// it loses it, and a marker beside the file tells its next start so. A take-back that can never
// run is logged, never dropped in silence; an unreadable file is reported and kept aside.
class UnsettledWrites
{
public:
    static constexpr int MaxRefusals = 3;
    static constexpr int RetryIntervalMs = 5000;
    // How long a try waits for another connection's locks: a decision may be waiting for it.
    static constexpr int TryLockWaitMs = 100;
    // How long the file's syncs wait for the disk: far longer than a commit's answer mostly
    // takes, so a file that held only a take-back kept ahead is empty again by then and needs no
    // sync; a station killed meanwhile finds the file all the same, the system holds its bytes.
    static constexpr int AheadSyncHoldMs = 20;
    // How often take-backs the file refused are tried again.
    static constexpr int WriteRetryIntervalMs = 1000;

    // Keeps a take-back of the open database and writes its file.
    static void keep(TakeBack takeBack);
    // Runs a take-back of committed writes now, on disk while it runs; one the database cannot
    // run now stays for later.
    static void runNow(TakeBack takeBack, const QString &procedure);
    // Runs the take-backs of the open database, in order; one the database cannot run now (lost
    // again, a lock) stays for the next time; one it refused MaxRefusals times is logged and goes.
    static void settle();
    static bool empty();
    // The station ends: what is kept is in the files, read again when the database is opened.
    static void close();
    // The file of the open database.
    static QString filePath();
    // Fires settle() while take-backs wait (tests fire it).
    static QTimer &retryTimer();
    // Writes what a file refused before (tests fire its timer, which runs while any is held).
    static void writeHeld();
    static QTimer &writeRetryTimer();
    // Files of this station's take-backs in the open database's folder that belong to none of
    // databases (the open one aside, "host:port/name" as Database::identity() names them):
    // logged, and kept for takeNotices().
    static void reportOtherFiles(const QStringList &databases);
    // What the files read so far held that the status line should show (a file kept aside, one of
    // a database the station does not open), once.
    static QStringList takeNotices();
    // The thread that waits for the disk for the files (held syncs and removals); a test hands
    // one whose disk it holds, nullptr gives the station's own back.
    static void setDiskSync(DiskSync *sync);
    // The close: that thread's syncs and removals wait a bound; what did not reach the disk is
    // named in the error log (endJournalSync()).
    static void endDisk();

private:
    friend class TakeBackAhead;
    static quint64 keepAhead(TakeBack takeBack);
    static void settleAhead(quint64 key, bool answerLost);
};

// The take-back of a transaction's writes kept on disk from before its commit leaves until its
// answer comes, where an answer can be lost (a server): a station killed meanwhile finds it at
// its next start, and runs it on its evidence. It goes when the answer came (the writes are in,
// or none is); answerLost() leaves it for UnsettledWrites.
class TakeBackAhead
{
public:
    explicit TakeBackAhead(TakeBack takeBack);
    ~TakeBackAhead();
    TakeBackAhead(const TakeBackAhead &) = delete;
    TakeBackAhead &operator=(const TakeBackAhead &) = delete;

    void answerLost();

private:
    TakeBack m_takeBack;
    quint64 m_key = 0;
    bool m_ended = false;
};

} // namespace core
