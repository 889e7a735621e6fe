/*
 * Keeps one named SQLite connection shared through the process, plus any others opened by name.
 * All of them are set up by openConnection with the busy timeout in force when they open. open()
 * finds the file in the data folder and, when the new file fails, reconnects to the file open
 * before. openFile holds the shared connection's path, so filePath() and folder() answer from it.
 * runQuery prepares, binds values in order and executes. It counts every attempt and turns any
 * failure into a logged DatabaseError.
 */
#include "core/Database.h"

#include "core/ErrorLog.h"
#include "core/SettingKeys.h"
#include "core/SqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>

namespace core {

namespace {

QString openFile;
int busyTimeoutMs = Database::DefaultBusyTimeoutMs;
// Incremented before prepare, so statements that fail are counted too.
quint64 statementsRun = 0;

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
    // A code not in the table, or an empty one, falls back to a message that quotes it.
    return reasons.value(
        error.nativeErrorCode(),
        QStringLiteral("o banco de dados não pôde ser aberto (código SQLite %1)").arg(error.nativeErrorCode()));
}

// Configures and opens the connection; the reason when it fails.
QString openConnection(QSqlDatabase &db, const QString &path)
{
    db.setDatabaseName(path);
    // SQLite ignores the password; a server engine would use it.
    db.setPassword(key::DatabasePassword.value());
    // The timeout is read when the connection opens, so setBusyTimeout reaches only connections
    // opened afterwards.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return openFailure(db.lastError());
    QSqlQuery pragma(db);
    // Also proves the file is an SQLite database: anything else fails here. With WAL,
    // synchronous NORMAL commits without waiting for the disk: a crash of the program loses
    // nothing and the file stays consistent; a power cut may lose the last commits.
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        || !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))
        || !pragma.exec(QStringLiteral("PRAGMA foreign_keys=OFF")))
        return openFailure(pragma.lastError());
    if (!sql::registerBrazilianText(db))
        return QStringLiteral("Falha ao registrar as funções de texto do banco de dados");
    return {};
}

// Opens the shared connection on path, replacing the one open before.
bool connect(const QString &path, QString *error)
{
    // close() also clears openFile, so after a failed open the path stays empty unless the caller
    // reconnects.
    Database::close();
    if (!Database::openNamed(Database::ConnectionName, path, error))
        return false;
    openFile = path;
    return true;
}

} // namespace

bool Database::open(const QString &dataFolder, QString *error)
{
    const QString path = QDir(dataFolder).filePath(FileName);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("Banco de dados não encontrado: %1").arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    // The path is captured before connect(), because connect() clears openFile through close().
    const QString previous = openFile;
    if (connect(path, error))
        return true;
    if (!previous.isEmpty())
        connect(previous, nullptr);
    return false;
}

void Database::close()
{
    closeNamed(ConnectionName);
    openFile.clear();
}

bool Database::openNamed(const QString &connectionName, const QString &filePath, QString *error)
{
    // A name still in use is closed first, so the new connection is the only one under it.
    closeNamed(connectionName);
    QString failure;
    if (!QFileInfo(filePath).isFile()) {
        failure = QStringLiteral("arquivo não encontrado");
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        failure = openConnection(db, filePath);
    }
    if (failure.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(filePath).absoluteFilePath(), failure);
    // Removes the connection that failed to configure, so the name is not left registered.
    closeNamed(connectionName);
    return false;
}

void Database::closeNamed(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The handle lives in its own scope so that no copy is alive when removeDatabase drops the
        // name.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool Database::isOpen()
{
    // Returns false both when the name was never added and when its connection exists but is
    // closed.
    return QSqlDatabase::contains(ConnectionName) && QSqlDatabase::database(ConnectionName, false).isOpen();
}

QSqlDatabase Database::connection()
{
    return QSqlDatabase::database(ConnectionName, false);
}

QString Database::filePath()
{
    return openFile;
}

QString Database::folder()
{
    // For example, "/data/database.sqlite" gives "/data/". With nothing open the result is "".
    return openFile.isEmpty() ? QString() : QFileInfo(openFile).absolutePath() + QLatin1Char('/');
}

void Database::setBusyTimeout(int milliseconds)
{
    busyTimeoutMs = milliseconds;
}

quint64 Database::statementCount()
{
    return statementsRun;
}

QSqlQuery runQuery(const QString &sql, const QVariantList &values)
{
    return runQuery(Database::connection(), sql, values);
}

QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    if (!db.isOpen())
        throw DatabaseError(QStringLiteral("Banco de dados não está aberto"));
    ++statementsRun;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const auto fail = [&] {
        const QSqlError error = query.lastError();
        statementFailed(error.text(), ErrorNumber::Database, sql);
    };
    // fail() throws, so a statement that does not prepare is never bound or run.
    if (!query.prepare(sql))
        fail();
    // Values bind by position, in list order, to the "?" placeholders.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail();
    return query;
}

void statementFailed(const QString &description, int number, const QString &sql)
{
    logError(QStringLiteral("runQuery"), description + QStringLiteral(" :: ") + sql, number);
    throw DatabaseError(description, number);
}

QVariant queryValue(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = runQuery(sql, values);
    // Only the first column of the first row is read, and the rest of the result is left unread.
    return query.next() ? query.value(0) : QVariant();
}

QString sqlDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate dateFromSql(const QVariant &value)
{
    if (value.isNull())
        return {};
    // left(10) also accepts date-times: a "yyyy-MM-dd HH:mm:ss" value keeps only its date part.
    return QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace core
