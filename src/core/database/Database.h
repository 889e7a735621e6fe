#pragma once

#include "core/log/Errors.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace core {

struct DatabaseServer;
enum class ServerFault;
class ServerProbe;

// A failed statement (ErrorNumber::Database) or an unusable value of the shared database (the
// value error's number); the handler that started the work catches it. connectionLost: the
// server went away while the statement ran, so a write may or may not have been committed.
// lockConflict: the database gave the transaction up for another's locks (a deadlock, a lock
// wait past its bound, an SQLite file another program holds) and rolled it back; the same work
// run again whole may go through.
class DatabaseError : public StationError
{
public:
    explicit DatabaseError(const QString &description, int number = ErrorNumber::Database, bool connectionLost = false,
                           bool lockConflict = false)
        : StationError(number, description)
        , m_connectionLost(connectionLost)
        , m_lockConflict(lockConflict)
    {
    }
    bool connectionLost() const { return m_connectionLost; }
    bool lockConflict() const { return m_lockConflict; }

private:
    bool m_connectionLost;
    bool m_lockConflict;
};

// A claim of executeTogether changed no row: another connection took what it claims first.
class ClaimTaken : public DatabaseError
{
public:
    ClaimTaken() : DatabaseError(QStringLiteral("registro tomado por outra conexão")) {}
};

// The shared database, open for the whole run and shared by every subsystem through one named
// connection: by default the SQLite file "database.sqlite" of the data folder, or a database on
// a MariaDB server. Only this layer knows the engine: every connection it opens reads the same
// SQL alike (core/SqlDialect.h), waits a bounded time for another writer's lock, and on a server
// bounds every connect (5 s) and every wait for the server's answer (3 s). An SQLite connection
// works in WAL mode (the gym-management side writes the same file) with commits that do not
// wait for the disk.
// A server connection found lost (cut, or no answer within the bound) is lost once: from then on
// every statement fails at once, while a probe watches the server off the window's thread (a
// login on a connection of its own, a try every ReconnectPauseMs); the connection opens again
// once such a login succeeds. A read that finds the connection gone (ended before the wait for
// the answer ran out) outside a transaction opens it again at once and runs again; a write is
// never sent twice. A lost connection is never opened again in place: a new one, under a name of
// its own, takes its place once its login and set-up succeeded, so that a query still held on
// the lost one never meets another connection's client. A server connection chooses its database
// by its first set-up statement, not at the login.
class Database
{
public:
    enum class Engine { SQLite, MariaDB };

    static inline const QString FileName = QStringLiteral("database.sqlite");
    // The shared connection's name when it opens; one that replaces a lost one adds "-N".
    static inline const QString ConnectionName = QStringLiteral("station");
    static constexpr int DefaultBusyTimeoutMs = 5000;
    static constexpr int ReconnectPauseMs = 5000;
    // The shared connection opens again on the window's thread waiting at most this long for
    // each step of the login.
    static constexpr int ReopenConnectSeconds = 1;

    // Opens (or reopens) the shared connection on dataFolder + "database.sqlite".
    // The file must already exist and be an SQLite database. False with the reason in
    // error when it cannot be opened; the connection open before then stays open.
    static bool open(const QString &dataFolder, QString *error = nullptr);
    // The same on a database of a server; dataFolder stays the folder of the station's other
    // files (journal, partner ids). The password never reaches error; fault (when given) tells
    // what a failure points at.
    static bool openServer(const DatabaseServer &server, const QString &dataFolder, QString *error = nullptr,
                           ServerFault *fault = nullptr);
    static void close();
    static bool isOpen();

    // Another connection, under its own name, on the shared database of dataFolder and set up
    // as the shared one: the server database the shared connection uses for that folder, else
    // the folder's SQLite file. Nothing is created: a missing file or one that is no SQLite
    // database gives false with the reason in error.
    static bool openNamed(const QString &connectionName, const QString &dataFolder, QString *error = nullptr);
    // The same open, its settings taken now, for another thread to run on a connection that
    // thread alone uses: it reads nothing of this layer when it runs, and waits for the server
    // within the connect bound.
    using NamedOpener = std::function<bool(const QString &connectionName, QString *error)>;
    static NamedOpener namedOpener(const QString &dataFolder);
    static void closeNamed(const QString &connectionName);
    static QSqlDatabase connection();
    static Engine engine();
    static QString filePath(); // the SQLite file, absolute; "" on a server
    static QString place();    // names the open database: its file, or "host:port/database" as written
    static QString shownPlace(); // the same as logs and messages name it (DatabaseServer::shownPlace())
    // On a server, the open database as the server names it, "host:port/database" (its host name
    // and port): the same database whatever address leads to it; "" on SQLite. The name first
    // known in a run (the address as written when the server did not say) holds for the whole
    // run: a reconnect never renames what is kept after it.
    static QString identity();
    static QString folder();   // the data folder of the open database, ending with "/"

    // How long a statement waits for another connection's lock before it fails;
    // applies to the connections opened from then on.
    static void setBusyTimeout(int milliseconds);
    // How long a server connection waits for the server's answer before it takes the server as
    // lost (DatabaseServer::AnswerTimeoutSeconds); applies to the connections opened from then on.
    static void setAnswerTimeout(int seconds);
    // The shared server connection was found lost and is not open again yet.
    static bool serverLost();
    // What watches a lost server (tests fire its timers).
    static ServerProbe &serverProbe();
    // Runs work each time the shared connection opens again on its server after it was lost,
    // before anything else uses it.
    static void whenReopened(std::function<void()> work);

    // True while a transaction is open on the shared connection: what it wrote is not yet
    // committed and may still be rolled back.
    static bool inTransaction();

    // Changes whenever the shared connection is closed, opened again or found lost: what was read
    // through it before may belong to another database or be out of date.
    static quint64 connectionGeneration();

    // Whether a table of the open database has these columns, or without any, whether the table
    // exists: statements that read for several steps at once leave out what an older gym
    // database lacks, so that only the step that reads it fails. Learned once on each connection
    // (the first question after it was opened) by a statement that reads no row, is not logged
    // and is not heard by the statement listener. Columns are plain names, written unquoted.
    // Only the database's answer that the table or a column is absent counts as absent; a probe
    // that fails otherwise (not open, lost, a lock wait, a bound) answers true, so that the
    // statements fail as they would, and is asked again next time.
    static bool hasColumns(const QString &table, const QStringList &columns = {});

    // Statements run since the program started, on any connection.
    static quint64 statementCount();
    // Hears each statement run from now on with its values, as written by its caller (tools and
    // tests that look at the statements a piece of work runs); an empty one stops.
    using StatementListener = std::function<void(const QString &sql, const QVariantList &values)>;
    static void setStatementListener(StatementListener listener);
};

// Shortens the shared connection's wait for another writer's lock while it lives; the wait in
// effect before it comes back after it.
class BriefLockWait
{
public:
    explicit BriefLockWait(int milliseconds);
    ~BriefLockWait();
    BriefLockWait(const BriefLockWait &) = delete;
    BriefLockWait &operator=(const BriefLockWait &) = delete;

private:
    std::optional<int> m_saved; // none: the usual wait
};

// A piece of work (a decision) that waits out another connection's lock at most once: from the
// first statement of the shared connection that the database refused for a lock after the usual
// wait while it lives,
// every other statement of the work waits only AfterWaitMs for one (a server's shortest wait:
// a second), and spent() tells the work's writers to keep what they write for later untried.
class OneLockWait
{
public:
    static constexpr int AfterWaitMs = 100;

    OneLockWait();
    ~OneLockWait();
    OneLockWait(const OneLockWait &) = delete;
    OneLockWait &operator=(const OneLockWait &) = delete;

    // The work under way waited for a lock once already.
    static bool spent();
    // A statement of the shared connection was refused for a lock.
    static void refusedForALock();

private:
    OneLockWait *m_outer;
    bool m_spent = false;
    std::optional<BriefLockWait> m_brief;
};

// Runs one statement with bound values on the shared connection, prepared for this call alone
// (on a server sent with its values written in), and hands its result over. Throws DatabaseError.
QSqlQuery runQuery(const QString &sql, const QVariantList &values = {});
// A statement failed: the statement goes to the error log only, and the error thrown carries
// the number and the description, which may reach the screen.
[[noreturn]] void statementFailed(const QString &description, int number, const QString &sql,
                                  bool connectionLost = false, bool lockConflict = false);
// The same on another open connection.
QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// The statements below run on the shared connection through statements prepared once and kept,
// keyed by their text, while the connection stays open (it drops them when it is closed, opened
// on another database or found lost), so a statement run again costs no new preparation. Each
// result is read through before the call returns and the statement is reset, so that it holds
// no read lock. On a server each goes as one text with its values written in (see
// sql::withLiterals): one round trip, where a kept prepared statement costs two. Throw
// DatabaseError.

// The first column of the first row, or an invalid QVariant when there is no row.
QVariant queryValue(const QString &sql, const QVariantList &values = {});
// The first row, or nullopt when there is none.
std::optional<QSqlRecord> firstRecord(const QString &sql, const QVariantList &values = {});
// Hands the rows in order to visit until it answers false.
void forEachRow(const QString &sql, const QVariantList &values, const std::function<bool(const QSqlQuery &)> &visit);
// A statement that returns no rows; the number of rows it changed.
int execute(const QString &sql, const QVariantList &values = {});

// On a server: a statement of the session's own (a named lock let go) that goes with the shared
// connection's next statement (a read, execute, executeTogether, a server program), after it and
// in its round trip, rather than in a round trip of its own; key names it. It goes only once
// that statement is done, and is dropped with the session when the connection is lost or
// replaced.
void sendWithNextStatement(const QString &key, const QString &sql, const QVariantList &values);
bool waitsForNextStatement(const QString &key);
// Takes back one that still waits: true when it did.
bool withdrawFromNextStatement(const QString &key);
// What still waits goes now, each in a round trip of its own; a failure is logged.
void sendWaitingStatements();

struct Statement
{
    QString sql;
    QVariantList values;
    // A conditional write that must change a row. Two transactions claiming the same thing
    // never both succeed: see executeTogether.
    bool claim = false;
    // A read that locks the rows it finds until the transaction ends ("SELECT count(*) FROM
    // alunos WHERE Codigo = ?"): the row of a person that every claim about that person locks
    // first. A server runs the transaction's row locks FOR UPDATE as one statement ahead of its
    // writes, in the round trip that carries them; it counts as part of the claim it guards, not
    // as a statement of its own. SQLite, whose writers take turns, has no use for it.
    bool locksRows = false;
    // A conditional write that must change a row for the work to be done at all ("a credit left");
    // where it changes none, nothing is written and executeTogether answers false.
    bool required = false;

    static Statement rowLock(const QString &sql, const QVariantList &values) { return {sql, values, false, true}; }
    static Statement requiredWrite(const QString &sql, const QVariantList &values)
    {
        return {sql, values, false, false, true};
    }
};
// Runs the statements in one transaction: all or nothing. A required write that changed no row
// rolls everything back and the answer is false; a failing statement rolls back and throws
// DatabaseError, a claim that changed no row ClaimTaken. On a server the statements go as one
// compound statement, in one round trip that begins the transaction with its isolation level and
// row locks and ends it with its commit: no transaction of the station is ever left open on the
// server between round trips, so a lost link leaves nothing half-done there. A transaction with
// a claim or a row lock reads what others committed (READ COMMITTED), so it locks the rows it
// writes and the rows it locks on purpose, never a gap between rows: claims about one person
// wait for each other at that person's locked row and then see what the first wrote; claims
// about different people do not meet. A transaction the server gave up for a lock conflict is
// run again whole (twice at most, while the first try is less than a statement's bound ago)
// before its error is thrown.
bool executeTogether(const std::vector<Statement> &statements);

// On a server: a transaction whose statements decide among themselves (a step that runs only
// where an earlier one changed a row), sent as executeTogether sends its statements: one
// compound statement, one round trip, begun with READ COMMITTED and the row locks of `locks`,
// committed at its end, run again whole on a lock conflict. `variables` are the body's local
// whole numbers (0 at first), which it sets and tests; the answer is their values after the
// commit, in order. Throws DatabaseError.
QVariantList executeProgramOnServer(const std::vector<Statement> &locks, const QStringList &variables,
                                    const QString &body);
// A statement as a program's body holds it: the server's text with its values written in,
// followed by ";". Counted as a statement run.
QString programStatement(const Statement &statement);
// On SQLite: runs work in one transaction, committed when it returns, rolled back when it
// throws. Not for a server, where no transaction spans round trips.
void inFileTransaction(const std::function<void()> &work);

// Dates are stored as "yyyy-MM-dd" text, date-times as "yyyy-MM-dd HH:mm:ss".
QString sqlDate(const QDate &date);
QDate dateFromSql(const QVariant &value); // null QDate for Null or unreadable text

} // namespace core
