#include "core/database/Database.h"
#include "core/database/MemberClaims.h"

#include "core/database/ConnectionSuccession.h"
#include "core/database/DatabaseServer.h"
#include "core/log/ErrorLog.h"
#include "core/database/ServerProbe.h"
#include "core/database/SqlDialect.h"
#include "core/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace core {

namespace {

const QString SqliteDriver = QStringLiteral("QSQLITE");
const QString ServerDriver = QStringLiteral("QMYSQL");

bool isServer(const QSqlDatabase &db)
{
    return db.driverName() == ServerDriver;
}

// Why SQLite refused to open a file, in the words of the gym's staff.
QString openFailure(const QSqlError &error)
{
    // SQLite's result codes: SQLITE_BUSY, SQLITE_READONLY, SQLITE_CORRUPT, SQLITE_CANTOPEN,
    // SQLITE_NOTADB.
    static const QHash<QString, QString> reasons = {
        {QStringLiteral("5"), QStringLiteral("o banco de dados está bloqueado por outro programa")},
        {QStringLiteral("8"), QStringLiteral("o arquivo só pode ser lido: a estação precisa gravar nele")},
        {QStringLiteral("11"), QStringLiteral("o arquivo do banco de dados está danificado")},
        {QStringLiteral("14"), QStringLiteral("o arquivo não pôde ser aberto: verifique as permissões da pasta")},
        {QStringLiteral("26"), QStringLiteral("o arquivo não é um banco de dados SQLite")},
    };
    return reasons.value(
        error.nativeErrorCode(),
        QStringLiteral("o banco de dados não pôde ser aberto (código SQLite %1)").arg(error.nativeErrorCode()));
}

// What the shared connection is open on.
struct Target
{
    QString filePath;                     // SQLite
    std::optional<DatabaseServer> server; // or a server's database
    QString dataFolder;
};

Target sharedTarget;
// The shared connection: one found lost is never opened again in place, since a query of it may
// still be held.
ConnectionSuccession sharedConnections(Database::ConnectionName);
QString sharedIdentity; // of the server's database the shared connection is open on
// Each server database's identity as first known in this run, by its address as written: the
// station's journals and take-backs are named after it, so no later read renames them.
QHash<QString, QString> knownIdentities;
bool sharedConnectionLost = false; // the server went away: opened again once it answers
bool sharedTransactionOpen = false;
ServerProbe *lostServerProbe = nullptr; // made at the first loss, ended with the application
int sharedBusyTimeoutMs = Database::DefaultBusyTimeoutMs;
int sharedAnswerSeconds = DatabaseServer::AnswerTimeoutSeconds;
quint64 statementsRunSoFar = 0;
quint64 sharedGeneration = 0;
Database::StatementListener statementListener;
std::vector<std::function<void()>> reopenedWork;

// The server's session of the shared connection: its connection id, and a named lock it took
// when it opened under a name made afresh for that session, which no other program knows. After
// a lost link the lock's holder, as the server names it, is that session and no other: the id
// alone may name another program's session after a restart of the server, and the client's
// address is the same for every program on the server's own machine (over the local socket).
// No lock name: the session could not take its lock, and nothing can prove it is this station's.
struct ServerSession
{
    QString id;
    QString lockName;
};
ServerSession sharedSession;

// The server's session of a connection just opened, with its lock taken; no lock name when the
// server would not give it, no id either when it did not answer.
ServerSession sessionOf(const QSqlDatabase &db)
{
    const QString lockName = QStringLiteral("controle-acesso ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT CONNECTION_ID(), GET_LOCK(%1, 0)").arg(sql::literal(lockName)))
        || !query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toInt() == 1 ? lockName : QString()};
}

// Ends the session a lost connection left on the server, from the connection opened in its
// place: a cut link may leave it open there for hours, holding whatever it had locked. Only the
// holder of that session's lock is ended; a session that holds it no more is gone already, and
// one without a lock is left alone, since nothing proves it is this station's. Every outcome is
// logged.
void endSession(const QSqlDatabase &db, const ServerSession &session)
{
    const QString procedure = QStringLiteral("runQuery");
    const QString name = session.id.isEmpty() ? QStringLiteral("desconhecida") : session.id;
    if (session.lockName.isEmpty()) {
        logError(procedure,
                 QStringLiteral("Sessão anterior %1 no servidor do banco de dados não encerrada: nada prova que é "
                                "desta estação (ela não obteve sua trava ao conectar)")
                     .arg(name),
                 ErrorNumber::None);
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT IS_USED_LOCK(%1)").arg(sql::literal(session.lockName))) || !query.next()) {
        logError(procedure,
                 QStringLiteral("Sessão anterior %1 no servidor do banco de dados não verificada: %2")
                     .arg(name, mysqlError(query.lastError()).text()),
                 ErrorNumber::None);
        return;
    }
    if (query.value(0).isNull()) {
        logError(procedure, QStringLiteral("Sessão anterior %1 no servidor do banco de dados já encerrada").arg(name),
                 ErrorNumber::None);
        return;
    }
    // Ids are not given again while the server runs, and this connection would not outlive a
    // restart: the holder named now is the one ended.
    const QString holder = query.value(0).toString();
    if (!query.exec(QStringLiteral("KILL CONNECTION ") + holder)) {
        // Gone between the look and the kill: what it held went with it.
        logError(procedure,
                 QStringLiteral("Sessão anterior %1 no servidor do banco de dados não encerrada: %2")
                     .arg(holder, mysqlError(query.lastError()).text()),
                 ErrorNumber::None);
        return;
    }
    logError(procedure, QStringLiteral("Sessão anterior %1 no servidor do banco de dados encerrada").arg(holder),
             ErrorNumber::None);
}

// Runs set-up statements on a connection just opened; the error of the one that fails.
QSqlError runConnectionSetUp(QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery setUp(db);
    for (const QString &statement : statements) {
        if (!setUp.exec(statement))
            return setUp.lastError();
    }
    return {};
}

// Why an SQLite file just opened is not the station's database (a read, which also proves it is
// an SQLite file at all; an empty file is a database without tables); "" when it is.
QString notStationDatabase(QSqlDatabase &db)
{
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = "
                                    "'HISTÓRICO' COLLATE NOCASE")))
        return openFailure(tables.lastError());
    if (!tables.next())
        return QStringLiteral("o banco de dados não tem a tabela \"HISTÓRICO\"");
    return {};
}

// Configures and opens an SQLite connection; the reason when it fails.
QString openFileConnection(QSqlDatabase &db, const QString &path, int busyTimeoutMs = sharedBusyTimeoutMs)
{
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return openFailure(db.lastError());
    // Nothing is written before the file proves to be the station's database: a file of another
    // program, or an empty one, stays as it was.
    if (const QString foreign = notStationDatabase(db); !foreign.isEmpty())
        return foreign;
    // With WAL,
    // synchronous NORMAL commits without waiting for the disk: a crash of the program loses
    // nothing and the file stays consistent; a power cut may lose the last commits. The page
    // cache (up to 32 MB, filled as pages are read) keeps the indexes a decision walks.
    const QSqlError failure =
        runConnectionSetUp(db, {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
                                QStringLiteral("PRAGMA foreign_keys=OFF"), QStringLiteral("PRAGMA cache_size=-32768")});
    if (failure.isValid())
        return openFailure(failure);
    if (!sql::registerBrazilianText(db))
        return QStringLiteral("Falha ao registrar as funções de texto do banco de dados");
    return {};
}

int serverStatementSeconds()
{
    return statementSecondsFor(sharedAnswerSeconds);
}

int lockWaitSeconds(int milliseconds)
{
    return std::clamp((milliseconds + 999) / 1000, 1, serverStatementSeconds());
}

QString serverLockWait(int milliseconds)
{
    return QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1")
        .arg(lockWaitSeconds(milliseconds));
}

QString lockWaitStatement(const QSqlDatabase &db, int milliseconds)
{
    if (isServer(db))
        return serverLockWait(milliseconds);
    return QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds);
}

// What a server connection runs once it is open.
QStringList serverSetUp()
{
    QStringList setUp = sql::mariaDbSession(serverStatementSeconds());
    setUp.append(serverLockWait(sharedBusyTimeoutMs));
    return setUp;
}

// Opens a server connection configured by configureServer(), chooses its database and runs setUp
// on it (see openOnServer()); the reason when it fails, and in fault (when given) what it points
// at. Reads no setting of this layer, so that another thread may run it on a connection of its own.
QString openServerConnection(QSqlDatabase &db, const DatabaseServer &server, const QStringList &setUp,
                             ServerFault *fault = nullptr)
{
    const auto failed = [&](const QSqlError &error) {
        if (fault)
            *fault = serverFault(error.nativeErrorCode());
        return server.masked(mysqlError(error).text());
    };
    const QSqlError failure = openOnServer(db, server.database, setUp);
    return failure.isValid() ? failed(failure) : QString();
}

// Sets db up to reach server, waiting at most connectSeconds for each step of the login.
QString configureServer(QSqlDatabase &db, const DatabaseServer &server, ServerFault *fault = nullptr,
                        int connectSeconds = DatabaseServer::ConnectTimeoutSeconds)
{
    QString refused;
    const std::optional<MysqlRoute> route = server.route(&refused, sharedAnswerSeconds, connectSeconds);
    if (!route) {
        if (fault)
            *fault = ServerFault::Certificate;
        return refused;
    }
    applyRoute(db, *route, server.user, server.password);
    return {};
}

// The server's own names for the database a connection is open on, "host:port/database" (its
// host name, its port and the database as it gives them): the same whatever address led to it.
// The address as written when the server does not say. Asked once a run: the first answer holds,
// whatever a later read would give.
QString serverIdentity(const QSqlDatabase &db, const DatabaseServer &server)
{
    const QString place = server.place();
    if (const auto known = knownIdentities.constFind(place); known != knownIdentities.cend())
        return *known;
    QSqlQuery query(db);
    const bool told = query.exec(QStringLiteral("SELECT @@hostname, @@port, DATABASE()")) && query.next();
    const QString identity = told ? QStringLiteral("%1:%2/%3").arg(query.value(0).toString(), query.value(1).toString(),
                                                                   query.value(2).toString())
                                  : place;
    knownIdentities.insert(place, identity);
    return identity;
}

// The shared connection on t, replacing the one open before; the reason when it fails.
QString openSharedOn(const Target &t, ServerFault *fault = nullptr)
{
    Database::close();
    QString failure;
    const bool opened = sharedConnections.replace(t.server ? ServerDriver : SqliteDriver, [&](QSqlDatabase &db) {
        if (!t.server) {
            failure = openFileConnection(db, t.filePath);
        } else {
            failure = configureServer(db, *t.server, fault);
            if (failure.isEmpty())
                failure = openServerConnection(db, *t.server, serverSetUp(), fault);
        }
        return failure.isEmpty();
    });
    if (!opened)
        return failure;
    const QSqlDatabase db = Database::connection();
    sharedTarget = t;
    sharedIdentity = t.server ? serverIdentity(db, *t.server) : QString();
    sharedSession = t.server ? sessionOf(db) : ServerSession();
    return {};
}

// Opens t as the shared connection, or goes back to the one open before.
bool openSharedOrRestore(const Target &t, const QString &name, QString *error, ServerFault *fault = nullptr)
{
    const Target previous = sharedTarget;
    const QString failure = openSharedOn(t, fault);
    if (failure.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(name, failure);
    if (previous.server || !previous.filePath.isEmpty())
        openSharedOn(previous);
    return false;
}

bool isSharedConnection(const QSqlDatabase &db)
{
    return db.connectionName() == sharedConnections.name();
}

// Whether a server connection's error is one of the server's codes.
bool serverSays(const QSqlDatabase &db, const QSqlError &error, const QStringList &codes)
{
    return isServer(db) && codes.contains(error.nativeErrorCode());
}

// The server's own codes for a connection that is gone or could not be made.
bool isConnectionLoss(const QSqlDatabase &db, const QSqlError &error)
{
    static const QStringList codes = {QStringLiteral("1053"), QStringLiteral("1927"), QStringLiteral("2002"),
                                      QStringLiteral("2003"), QStringLiteral("2006"), QStringLiteral("2013"),
                                      QStringLiteral("2055")};
    return serverSays(db, error, codes);
}

// A transaction given up for another's locks: on a server a deadlock (1213; 1467 when the
// deadlock came at the table's counter, 1614 in a distributed one) or a lock wait past its bound
// (1205); on SQLite a database another connection holds past the busy wait (SQLITE_BUSY, and
// SQLITE_LOCKED), whatever extended code comes with it.
bool isLockConflict(const QSqlDatabase &db, const QSqlError &error)
{
    static const QStringList codes = {QStringLiteral("1205"), QStringLiteral("1213"), QStringLiteral("1467"),
                                      QStringLiteral("1614")};
    if (isServer(db))
        return serverSays(db, error, codes);
    bool number = false;
    const int primary = error.nativeErrorCode().toInt(&number) & 0xff;
    return number && (primary == 5 || primary == 6);
}

QString noConnection()
{
    return QStringLiteral("Sem conexão com o servidor do banco de dados %1").arg(sharedTarget.server->shownPlace());
}

// A statement on a lost server connection fails at once: the window never waits for a server
// that may not answer.
void failIfLost()
{
    if (sharedConnectionLost)
        throw DatabaseError(noConnection(), ErrorNumber::Database, true);
}

// A whole login to server, with the set-up the shared connection runs, on a connection of the
// calling thread's own that is closed again: true when it succeeded.
bool logsIn(const DatabaseServer &server, const MysqlRoute &route, const QStringList &setUp)
{
    const QString name = QStringLiteral("station-probe");
    bool loggedIn = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(ServerDriver, name);
        applyRoute(db, route, server.user, server.password);
        loggedIn = openServerConnection(db, server, setUp).isEmpty();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return loggedIn;
}

// The lost server is watched by logging in to it on the probe's thread, through the shared
// connection's own route: it counts as back only once a whole login succeeds there.
void watchLostServer(bool afterPause)
{
    const DatabaseServer server = *sharedTarget.server;
    QString refused;
    const std::optional<MysqlRoute> route = server.route(&refused, sharedAnswerSeconds);
    Database::serverProbe().watch(
        [server, route, setUp = serverSetUp()] { return route && logsIn(server, *route, setUp); }, afterPause);
}

// Opens a new shared connection in place of the lost one, waiting at most ReopenConnectSeconds
// for each step of the login; false, logged, when it fails, and the lost one stays.
bool reopenSharedConnection()
{
    QString failure;
    const bool opened = sharedConnections.replace(ServerDriver, [&failure](QSqlDatabase &db) {
        failure = configureServer(db, *sharedTarget.server, nullptr, Database::ReopenConnectSeconds);
        if (failure.isEmpty())
            failure = openServerConnection(db, *sharedTarget.server, serverSetUp());
        return failure.isEmpty();
    });
    if (!opened) {
        logError(QStringLiteral("runQuery"), noConnection() + QStringLiteral(": ") + failure, ErrorNumber::Database);
        return false;
    }
    const QSqlDatabase db = Database::connection();
    sharedConnectionLost = false;
    if (lostServerProbe)
        lostServerProbe->stop();
    logError(QStringLiteral("runQuery"),
             QStringLiteral("Conexão com o servidor do banco de dados %1 restabelecida")
                 .arg(sharedTarget.server->shownPlace()),
             ErrorNumber::None);
    endSession(db, std::exchange(sharedSession, sessionOf(db)));
    for (const std::function<void()> &work : reopenedWork)
        work();
    return true;
}

// The probe logged in to the lost server: the shared connection opens again; when that fails,
// the probe tries again after its pause.
void reopenLostConnection()
{
    if (sharedConnectionLost && !reopenSharedConnection())
        watchLostServer(true);
}

// One statement of the shared connection, prepared once; lent to one caller at a time.
struct KeptStatement
{
    QSqlQuery query;
    bool prepared = false;
    bool lent = false;
};

// The shared connection's kept statements by the caller's text. A text lent already (a caller
// reading another's rows runs the same text again) gets a statement for that call alone.
class KeptStatements
{
public:
    static constexpr qsizetype Capacity = 256;

    std::shared_ptr<KeptStatement> lend(const QString &sql)
    {
        auto kept = m_statements.find(sql);
        if (kept == m_statements.end()) {
            makeRoom();
            kept = m_statements.insert(sql, std::make_shared<KeptStatement>());
        }
        if (kept.value()->lent)
            return nullptr;
        kept.value()->lent = true;
        return kept.value();
    }
    void forget(const QString &sql) { m_statements.remove(sql); }
    void clear() { m_statements.clear(); }

private:
    // Past the capacity the statements not lent now go; they are prepared again when used.
    void makeRoom()
    {
        if (m_statements.size() < Capacity)
            return;
        m_statements.removeIf([](const auto &entry) { return !entry.value()->lent; });
    }

    QHash<QString, std::shared_ptr<KeptStatement>> m_statements;
};

KeptStatements keptStatements;

// Statements of the session's own, by key, that wait to go with the shared connection's next
// write (see sendWithNextStatement).
struct Rider
{
    QString key;
    QString sql;
    QVariantList values;
};
QList<Rider> riders;

// What was kept of the shared connection goes with it; so does what waited to go with its next
// write, as the session it was for has ended or will be ended.
void forgetSharedConnection()
{
    keptStatements.clear();
    riders.clear();
    ++sharedGeneration;
}

void markSharedConnectionLost()
{
    if (sharedConnectionLost)
        return;
    forgetSharedConnection();
    sharedConnectionLost = true;
    Database::connection().close();
    watchLostServer(false);
}

// A statement that only reads.
bool isRead(const QString &sql)
{
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}

// Runs text on db. A read of the shared connection that finds the server gone (a restart, a cut:
// the connection's end came before the wait for the server's answer ran out) outside a
// transaction opens a new shared connection, once, and runs again there (db and query then
// belong to it): a read changes nothing, so a second run is safe. A write whose answer was lost
// is never sent again, and a server that left the read waiting is left to the probe.
bool runText(QSqlDatabase &db, QSqlQuery &query, const QString &text, const QString &sql)
{
    QElapsedTimer waited;
    waited.start();
    if (query.exec(text))
        return true;
    const bool foundGone = isConnectionLoss(db, query.lastError()) && waited.elapsed() < sharedAnswerSeconds * 1000;
    if (!foundGone || !isSharedConnection(db) || !isRead(sql) || sharedTransactionOpen)
        return false;
    forgetSharedConnection();
    db.close();
    if (!reopenSharedConnection()) {
        markSharedConnectionLost();
        return false;
    }
    db = Database::connection();
    query = QSqlQuery(db);
    query.setForwardOnly(true);
    return query.exec(text);
}

// The answer of a probe that failed says the table or the column is absent (the server's
// ER_BAD_FIELD_ERROR and ER_NO_SUCH_TABLE; SQLite's messages).
bool saysAbsent(const QSqlDatabase &db, const QSqlError &error)
{
    static const QStringList absent = {QStringLiteral("1054"), QStringLiteral("1146")};
    if (isServer(db))
        return serverSays(db, error, absent);
    const QString text = error.databaseText();
    return text.startsWith(QLatin1String("no such table")) || text.startsWith(QLatin1String("no such column"));
}

// What db answered to text was an error: logs it and throws; a lost shared connection is marked
// lost.
[[noreturn]] void failedOn(const QSqlDatabase &db, const QSqlError &answer, const QString &text)
{
    const QSqlError error = isServer(db) ? mysqlError(answer) : answer;
    const bool lost = isConnectionLoss(db, error);
    QString description = sharedTarget.server ? sharedTarget.server->masked(error.text()) : error.text();
    if (lost && isSharedConnection(db)) {
        markSharedConnectionLost();
        description = noConnection() + QStringLiteral(": ") + description;
    }
    const bool lockConflict = isLockConflict(db, error);
    if (lockConflict && isSharedConnection(db))
        OneLockWait::refusedForALock();
    statementFailed(description, ErrorNumber::Database, text, lost, lockConflict);
}

// A statement of db that failed.
[[noreturn]] void queryFailed(const QSqlDatabase &db, const QSqlQuery &query, const QString &text)
{
    failedOn(db, query.lastError(), text);
}

// The text as a server reads it.
QString serverText(const QString &sql)
{
    static QHash<QString, QString> translated; // a few pattern replacements, made once per text
    const auto known = translated.constFind(sql);
    if (known != translated.cend())
        return known.value();
    if (translated.size() >= KeptStatements::Capacity)
        translated.clear();
    return translated.insert(sql, sql::forMariaDb(sql)).value();
}

// An SQLite statement.
QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        queryFailed(db, query, sql);
    return query;
}

// The server text of a statement with its values written in.
QString withValues(const QString &sql, const QVariantList &values)
{
    const QString text = serverText(sql);
    const std::optional<QString> written = sql::withLiterals(text, values);
    if (!written)
        statementFailed(QStringLiteral("%1 valores para a instrução").arg(values.size()), ErrorNumber::Database, text);
    return *written;
}

// What waits to go with the next write, as statements of a server's block.
QString ridersText()
{
    QString text;
    for (const Rider &rider : std::as_const(riders))
        text += withValues(rider.sql, rider.values) + QStringLiteral("; ");
    return text;
}

// On a server a statement goes as one text with its values written in: one round trip, where
// the driver's prepared statement costs a reset and a run. The log shows the text without them.
// A read of the shared connection carries what waits for a write after it, once it has read.
QSqlQuery runOnServer(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool carries = !riders.isEmpty() && isRead(sql) && isSharedConnection(db);
    const QString text = carries ? QStringLiteral("BEGIN NOT ATOMIC ") + withValues(sql, values) + QStringLiteral("; ")
                                       + ridersText() + QStringLiteral("END")
                                 : withValues(sql, values);
    if (!runText(db, query, text, sql))
        queryFailed(db, query, serverText(sql));
    if (carries)
        riders.clear();
    return query;
}

// Rolls the shared connection's open transaction back unless it was committed (SQLite only: a
// server's transactions travel whole in one round trip).
class Transaction
{
public:
    Transaction()
    {
        QSqlDatabase db = Database::connection();
        if (!db.transaction())
            failedOn(db, db.lastError(), QStringLiteral("BEGIN"));
        sharedTransactionOpen = true;
    }
    ~Transaction()
    {
        sharedTransactionOpen = false;
        if (!m_committed)
            Database::connection().rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        QSqlDatabase db = Database::connection();
        if (!db.commit())
            failedOn(db, db.lastError(), QStringLiteral("COMMIT"));
        m_committed = true;
    }

private:
    bool m_committed = false;
};

// Counts a statement about to run, failing or not, and tells the listener.
void noteStatement(const QString &sql, const QVariantList &values)
{
    ++statementsRunSoFar;
    if (statementListener)
        statementListener(sql, values);
}

void bindAndRun(const QSqlDatabase &db, QSqlQuery &query, const QVariantList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    if (!query.exec())
        queryFailed(db, query, query.lastQuery());
}

// The shared connection; throws when it is lost or not open.
QSqlDatabase openSharedConnection()
{
    failIfLost();
    QSqlDatabase db = Database::connection();
    if (!db.isOpen())
        throw DatabaseError(QStringLiteral("Banco de dados não está aberto"));
    return db;
}

// A statement of the shared connection run with its values for one call: on SQLite a kept one,
// lent, reset and given back at the end; on a server one of its own.
class LentStatement
{
public:
    LentStatement(const QString &sql, const QVariantList &values) : m_db(openSharedConnection())
    {
        noteStatement(sql, values);
        if (isServer(m_db)) {
            m_own = runOnServer(m_db, sql, values);
            m_query = &*m_own;
            return;
        }
        m_kept = keptStatements.lend(sql);
        try {
            m_query = statementFor(sql);
            bindAndRun(m_db, *m_query, values);
        } catch (...) {
            giveBack();
            throw;
        }
    }
    ~LentStatement() { giveBack(); }
    LentStatement(const LentStatement &) = delete;
    LentStatement &operator=(const LentStatement &) = delete;

    QSqlQuery &query() { return *m_query; }

private:
    QSqlQuery *statementFor(const QString &sql)
    {
        if (!m_kept) {
            m_own = prepared(m_db, sql);
            return &*m_own;
        }
        if (!m_kept->prepared) {
            try {
                m_kept->query = prepared(m_db, sql);
            } catch (...) {
                keptStatements.forget(sql);
                throw;
            }
            m_kept->prepared = true;
        }
        return &m_kept->query;
    }

    void giveBack()
    {
        if (m_query)
            m_query->finish();
        if (m_kept)
            m_kept->lent = false;
        m_kept.reset();
    }

    QSqlDatabase m_db;
    std::shared_ptr<KeptStatement> m_kept;
    std::optional<QSqlQuery> m_own; // while the kept one is lent to another caller
    QSqlQuery *m_query = nullptr;
};

} // namespace

bool Database::open(const QString &dataFolder, QString *error)
{
    const QString path = QDir(dataFolder).filePath(FileName);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("Banco de dados não encontrado: %1").arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    const QFileInfo file(path);
    return openSharedOrRestore({file.absoluteFilePath(), std::nullopt, file.absolutePath() + QLatin1Char('/')}, path,
                               error);
}

bool Database::openServer(const DatabaseServer &server, const QString &dataFolder, QString *error, ServerFault *fault)
{
    return openSharedOrRestore({{}, server, dataFolder}, server.shownPlace(), error, fault);
}

void Database::close()
{
    MemberClaims::releaseAll(); // the session, or the file's locks, end with the connection
    forgetSharedConnection();
    sharedConnections.closeAll();
    sharedTarget = {};
    sharedIdentity.clear();
    sharedConnectionLost = false;
    if (lostServerProbe)
        lostServerProbe->stop();
}

namespace {

// Whether a connection of its own on dataFolder goes to the shared connection's server.
bool onServerFor(const QString &dataFolder)
{
    return sharedTarget.server && QDir(sharedTarget.dataFolder) == QDir(dataFolder);
}

} // namespace

bool Database::openNamed(const QString &connectionName, const QString &dataFolder, QString *error)
{
    if (onServerFor(dataFolder) && sharedConnectionLost) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(sharedTarget.server->shownPlace(),
                                                  noConnection()); // not waited for again
        return false;
    }
    return namedOpener(dataFolder)(connectionName, error);
}

Database::NamedOpener Database::namedOpener(const QString &dataFolder)
{
    if (onServerFor(dataFolder)) {
        const DatabaseServer server = *sharedTarget.server;
        QString refused;
        const std::optional<MysqlRoute> route =
            server.route(&refused, sharedAnswerSeconds, DatabaseServer::ConnectTimeoutSeconds);
        return [server, route, refused, setUp = serverSetUp()](const QString &connectionName, QString *error) {
            closeNamed(connectionName);
            QString failure = refused;
            if (route) {
                QSqlDatabase db = QSqlDatabase::addDatabase(ServerDriver, connectionName);
                applyRoute(db, *route, server.user, server.password);
                failure = openServerConnection(db, server, setUp);
            }
            if (failure.isEmpty())
                return true;
            if (error)
                *error = QStringLiteral("%1: %2").arg(server.shownPlace(), failure);
            closeNamed(connectionName);
            return false;
        };
    }
    const QString filePath = QFileInfo(QDir(dataFolder).filePath(FileName)).absoluteFilePath();
    return [filePath, busyTimeoutMs = sharedBusyTimeoutMs](const QString &connectionName, QString *error) {
        closeNamed(connectionName);
        QString failure = QStringLiteral("arquivo não encontrado");
        if (QFileInfo(filePath).isFile()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(SqliteDriver, connectionName);
            failure = openFileConnection(db, filePath, busyTimeoutMs);
        }
        if (failure.isEmpty())
            return true;
        if (error)
            *error = QStringLiteral("%1: %2").arg(filePath, failure);
        closeNamed(connectionName);
        return false;
    };
}

void Database::closeNamed(const QString &connectionName)
{
    if (connectionName == sharedConnections.name())
        forgetSharedConnection();
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(sharedConnections.name()) && (sharedConnectionLost || connection().isOpen());
}

QSqlDatabase Database::connection()
{
    return sharedConnections.connection();
}

Database::Engine Database::engine()
{
    return sharedTarget.server ? Engine::MariaDB : Engine::SQLite;
}

QString Database::filePath()
{
    return sharedTarget.filePath;
}

QString Database::place()
{
    return sharedTarget.server ? sharedTarget.server->place() : sharedTarget.filePath;
}

QString Database::shownPlace()
{
    return sharedTarget.server ? sharedTarget.server->shownPlace() : sharedTarget.filePath;
}

QString Database::identity()
{
    return sharedIdentity;
}

QString Database::folder()
{
    return sharedTarget.dataFolder;
}

void Database::setBusyTimeout(int milliseconds)
{
    sharedBusyTimeoutMs = milliseconds;
}

void Database::setAnswerTimeout(int seconds)
{
    sharedAnswerSeconds = seconds;
}

bool Database::serverLost()
{
    return sharedConnectionLost;
}

ServerProbe &Database::serverProbe()
{
    // Made on first use, with the application's event loop; ended with the application, after
    // its last try (a try's connection must not outlive the driver).
    if (!lostServerProbe) {
        lostServerProbe = new ServerProbe(ReconnectPauseMs);
        QObject::connect(lostServerProbe, &ServerProbe::answered, lostServerProbe, [] { reopenLostConnection(); });
        qAddPostRoutine([] { delete std::exchange(lostServerProbe, nullptr); });
    }
    return *lostServerProbe;
}

void Database::whenReopened(std::function<void()> work)
{
    reopenedWork.push_back(std::move(work));
}

bool Database::inTransaction()
{
    if (engine() == Engine::MariaDB)
        return sql::readsTrue(queryValue(QStringLiteral("SELECT @@in_transaction")));
    return sql::inTransaction(connection());
}

quint64 Database::connectionGeneration()
{
    return sharedGeneration;
}

bool Database::hasColumns(const QString &table, const QStringList &columns)
{
    static QHash<QString, bool> known; // by probe, for the connection of knownGeneration
    static quint64 knownGeneration = 0;
    if (knownGeneration != sharedGeneration) {
        known.clear();
        knownGeneration = sharedGeneration;
    }
    const QString probe =
        QStringLiteral("SELECT %1 FROM \"%2\" WHERE 1 = 0")
            .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QStringLiteral(", ")), table);
    const auto answer = known.constFind(probe);
    if (answer != known.cend())
        return answer.value();
    QSqlDatabase db;
    try {
        db = openSharedConnection();
    } catch (const DatabaseError &) {
        return true;
    }
    QSqlQuery query(db);
    if (runText(db, query, isServer(db) ? serverText(probe) : probe, probe)) {
        known.insert(probe, true);
        return true;
    }
    if (!saysAbsent(db, query.lastError())) {
        // A lock wait, a bound or a lost connection decides nothing: asked again next time.
        if (isConnectionLoss(db, query.lastError()))
            markSharedConnectionLost();
        return true;
    }
    known.insert(probe, false);
    return false;
}

quint64 Database::statementCount()
{
    return statementsRunSoFar;
}

void Database::setStatementListener(StatementListener listener)
{
    statementListener = std::move(listener);
}

namespace {
std::optional<int> briefLockWaitMs; // the shared connection's wait a BriefLockWait set; none: the usual one
OneLockWait *currentWork = nullptr;
} // namespace

BriefLockWait::BriefLockWait(int milliseconds) : m_saved(briefLockWaitMs)
{
    runQuery(lockWaitStatement(Database::connection(), milliseconds));
    briefLockWaitMs = milliseconds;
}

BriefLockWait::~BriefLockWait()
{
    briefLockWaitMs = m_saved;
    if (sharedConnectionLost)
        return; // the connection opened again starts with the usual wait
    trapErrors(QStringLiteral("BriefLockWait"), [this] {
        runQuery(lockWaitStatement(Database::connection(), m_saved.value_or(sharedBusyTimeoutMs)));
    });
}

OneLockWait::OneLockWait() : m_outer(std::exchange(currentWork, this))
{
}

OneLockWait::~OneLockWait()
{
    currentWork = m_outer;
}

bool OneLockWait::spent()
{
    return currentWork && currentWork->m_spent;
}

void OneLockWait::refusedForALock()
{
    // A brief try refused spends nothing: only the usual wait counts.
    if (!currentWork || briefLockWaitMs || std::exchange(currentWork->m_spent, true))
        return;
    trapErrors(QStringLiteral("OneLockWait"), [] { currentWork->m_brief.emplace(AfterWaitMs); });
}

QSqlQuery runQuery(const QString &sql, const QVariantList &values)
{
    return runQuery(Database::connection(), sql, values);
}

QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    const QSqlDatabase open = isSharedConnection(db) ? openSharedConnection() : db;
    if (!open.isOpen())
        throw DatabaseError(QStringLiteral("Banco de dados não está aberto"));
    noteStatement(sql, values);
    if (isServer(open))
        return runOnServer(open, sql, values);
    QSqlQuery query = prepared(open, sql);
    bindAndRun(open, query, values);
    return query;
}

void statementFailed(const QString &description, int number, const QString &sql, bool lost, bool lockConflict)
{
    logError(QStringLiteral("runQuery"), description + QStringLiteral(" :: ") + sql, number);
    throw DatabaseError(description, number, lost, lockConflict);
}

QVariant queryValue(const QString &sql, const QVariantList &values)
{
    LentStatement statement(sql, values);
    return statement.query().next() ? statement.query().value(0) : QVariant();
}

std::optional<QSqlRecord> firstRecord(const QString &sql, const QVariantList &values)
{
    LentStatement statement(sql, values);
    if (!statement.query().next())
        return std::nullopt;
    return statement.query().record();
}

void forEachRow(const QString &sql, const QVariantList &values, const std::function<bool(const QSqlQuery &)> &visit)
{
    LentStatement statement(sql, values);
    while (statement.query().next()) {
        if (!visit(statement.query()))
            return;
    }
}

namespace {

// A write of the shared server connection with what waits for it after it, in one round trip:
// the riders go only once the write is done.
int executeCarrying(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    noteStatement(sql, values);
    const QString block = QStringLiteral("BEGIN NOT ATOMIC DECLARE station_changed BIGINT DEFAULT 0; ")
                          + withValues(sql, values)
                          + QStringLiteral("; SET station_changed = ROW_COUNT(); ") + ridersText()
                          + QStringLiteral("SELECT station_changed; END");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!runText(db, query, block, sql))
        queryFailed(db, query, serverText(sql));
    riders.clear();
    return query.next() ? query.value(0).toInt() : 0;
}

} // namespace

int execute(const QString &sql, const QVariantList &values)
{
    if (!riders.isEmpty() && !isRead(sql)) {
        const QSqlDatabase db = openSharedConnection();
        if (isServer(db))
            return executeCarrying(db, sql, values);
    }
    LentStatement statement(sql, values);
    return statement.query().numRowsAffected();
}

void sendWithNextStatement(const QString &key, const QString &sql, const QVariantList &values)
{
    riders.append({key, sql, values});
}

bool waitsForNextStatement(const QString &key)
{
    return std::any_of(riders.cbegin(), riders.cend(), [&key](const Rider &rider) { return rider.key == key; });
}

bool withdrawFromNextStatement(const QString &key)
{
    return riders.removeIf([&key](const Rider &rider) { return rider.key == key; }) > 0;
}

void sendWaitingStatements()
{
    while (!riders.isEmpty()) {
        const Rider rider = riders.takeFirst();
        trapErrors(QStringLiteral("runQuery"), [&rider] { runQuery(rider.sql, rider.values); });
    }
}

namespace {

// What a server block signals when a claim, or a required write, changed no row.
const QString ClaimTakenSignal = QStringLiteral("claim taken");
const QString RequiredUnmetSignal = QStringLiteral("required write unmet");
const QString SignalErrorNumber = QStringLiteral("1644");
// Applies to the next transaction only: each statement reads what was committed before it, and
// locks only the rows it writes or locks on purpose, never the gaps between rows.
const QString ReadCommittedNextTransaction = QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
// Tries after the first of a transaction the server gave up for a lock conflict.
constexpr int ConflictRetries = 2;

// A required write that changed no row: everything rolled back, the work not done.
class RequiredUnmet : public DatabaseError
{
public:
    RequiredUnmet() : DatabaseError(RequiredUnmetSignal) {}
};

bool guardsRows(const std::vector<Statement> &statements)
{
    return std::any_of(statements.cbegin(), statements.cend(),
                       [](const Statement &s) { return s.claim || s.locksRows; });
}

// Every row lock of the statements as one statement of a server, run before their writes, its
// count kept in a variable so that it sends no rows; empty when there is none.
QString rowLocksOnServer(const std::vector<Statement> &statements)
{
    QStringList locks;
    for (const Statement &statement : statements) {
        if (statement.locksRows)
            locks.append(QStringLiteral("(%1 FOR UPDATE)").arg(withValues(statement.sql, statement.values)));
    }
    if (locks.isEmpty())
        return {};
    return QStringLiteral("SET @station_locked_rows = %1; ").arg(locks.join(QStringLiteral(" + ")));
}

// Signals signal unless the statement just run changed a row.
QString unlessChanged(const QString &signal)
{
    return QStringLiteral("IF ROW_COUNT() = 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = %1; END IF; ")
        .arg(sql::literal(signal));
}

// One compound statement of a server holding a whole transaction: begun with the isolation level
// (where rows are guarded) and the row locks of `statements`, then body, then the commit, then
// the answer (a SELECT, or nothing). A failing statement, or a signal of the body, rolls back and
// hands its error on, so the block is all or nothing. Run in one round trip.
QSqlQuery runBlockOnServer(const QSqlDatabase &db, const std::vector<Statement> &statements, const QString &declarations,
                           const QString &body, const QString &answer, const QString &logged)
{
    QString block = QStringLiteral("BEGIN NOT ATOMIC ") + declarations
                    + QStringLiteral("DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END; ");
    if (guardsRows(statements))
        block += ReadCommittedNextTransaction + QStringLiteral("; ");
    const bool carries = isSharedConnection(db) && !riders.isEmpty();
    block += QStringLiteral("START TRANSACTION; ") + rowLocksOnServer(statements) + body + QStringLiteral("COMMIT; ")
             + (carries ? ridersText() : QString()) + answer + QStringLiteral("END");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.exec(block)) {
        if (carries)
            riders.clear();
        return query;
    }
    const QSqlError error = query.lastError();
    if (error.nativeErrorCode() == SignalErrorNumber && error.databaseText() == ClaimTakenSignal)
        throw ClaimTaken();
    if (error.nativeErrorCode() == SignalErrorNumber && error.databaseText() == RequiredUnmetSignal)
        throw RequiredUnmet();
    queryFailed(db, query, logged);
}

// The statements' writes as the body of a server's block; a row lock counts with the claim it
// guards.
QString writesOnServer(const std::vector<Statement> &statements, QStringList *texts)
{
    QString body;
    for (const Statement &statement : statements) {
        texts->append(serverText(statement.sql));
        if (statement.locksRows)
            continue;
        body += programStatement(statement) + QLatin1Char(' ');
        if (statement.claim)
            body += unlessChanged(ClaimTakenSignal);
        else if (statement.required)
            body += unlessChanged(RequiredUnmetSignal);
    }
    return body;
}

// On SQLite statement by statement; its writers take turns, so a row lock has nothing to do.
void executeOnFile(const std::vector<Statement> &statements)
{
    Transaction transaction;
    for (const Statement &statement : statements) {
        if (statement.locksRows || execute(statement.sql, statement.values) > 0)
            continue;
        if (statement.claim)
            throw ClaimTaken();
        if (statement.required)
            throw RequiredUnmet();
    }
    transaction.commit();
}

void executeOnce(const std::vector<Statement> &statements)
{
    const QSqlDatabase db = openSharedConnection();
    if (!isServer(db)) {
        executeOnFile(statements);
        return;
    }
    QStringList texts;
    const QString body = writesOnServer(statements, &texts);
    runBlockOnServer(db, statements, {}, body, {}, texts.join(QStringLiteral("; ")));
}

// Runs work, again whole while the server gives it up for a lock conflict (twice at most, within
// a statement's bound).
template<typename Work>
auto againOnConflict(const Work &work)
{
    QElapsedTimer sinceFirstTry;
    sinceFirstTry.start();
    for (int retry = 0;; ++retry) {
        try {
            return work();
        } catch (const DatabaseError &error) {
            // The member waits for this: a conflict that took a whole bound already is not waited for again.
            if (!error.lockConflict() || retry == ConflictRetries
                || sinceFirstTry.elapsed() >= qint64(serverStatementSeconds()) * 1000)
                throw;
        }
    }
}

} // namespace

bool executeTogether(const std::vector<Statement> &statements)
{
    if (statements.empty())
        return true;
    try {
        againOnConflict([&] { executeOnce(statements); });
    } catch (const RequiredUnmet &) {
        return false;
    }
    return true;
}

QString programStatement(const Statement &statement)
{
    noteStatement(statement.sql, statement.values);
    return withValues(statement.sql, statement.values) + QLatin1Char(';');
}

QVariantList executeProgramOnServer(const std::vector<Statement> &locks, const QStringList &variables,
                                    const QString &body)
{
    QString declarations;
    for (const QString &variable : variables)
        declarations += QStringLiteral("DECLARE %1 BIGINT DEFAULT 0; ").arg(variable);
    const QString answer =
        variables.isEmpty() ? QString() : QStringLiteral("SELECT %1; ").arg(variables.join(QStringLiteral(", ")));
    return againOnConflict([&] {
        const QSqlDatabase db = openSharedConnection();
        if (!isServer(db))
            throw DatabaseError(QStringLiteral("Transação de servidor num banco de dados SQLite"));
        QSqlQuery query = runBlockOnServer(db, locks, declarations, body, answer, body);
        QVariantList values;
        if (query.next()) {
            for (qsizetype i = 0; i < variables.size(); ++i)
                values.append(query.value(int(i)));
        }
        return values;
    });
}

void inFileTransaction(const std::function<void()> &work)
{
    if (openSharedConnection().driverName() != SqliteDriver)
        throw DatabaseError(QStringLiteral("Transação de várias idas ao servidor do banco de dados"));
    Transaction transaction;
    work();
    transaction.commit();
}

// Both write and read the stored form directly where they can: Qt's format parser and writer
// cost microseconds a call, and a decision reads and writes dozens of dates.
QString sqlDate(const QDate &date)
{
    if (date.isValid() && date.year() >= 1 && date.year() <= 9999)
        return date.toString(Qt::ISODate);
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate dateFromSql(const QVariant &value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString();
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year >= 0 && month >= 0 && day >= 0 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-'))
        return QDate(year, month, day);
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace core
