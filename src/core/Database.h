#pragma once

#include "core/Errors.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace core {

// A failed statement (ErrorNumber::Database) or an unusable value of the shared database (the
// value error's number); the handler that started the work catches it.
class DatabaseError : public StationError
{
public:
    explicit DatabaseError(const QString &description, int number = ErrorNumber::Database)
        : StationError(number, description)
    {
    }
};

// The shared database "database.sqlite" of the data folder, open for the whole run and
// shared by every subsystem through one named connection. Every connection it opens works
// in WAL mode (the gym-management side writes the same file) with commits that do not wait
// for the disk, waits a bounded time for another writer's lock, and knows the collation
// BR_NOCASE and the function upper_br() of core/SqlDialect.h.
class Database
{
public:
    static inline const QString FileName = QStringLiteral("database.sqlite");
    static inline const QString ConnectionName = QStringLiteral("station");
    static constexpr int DefaultBusyTimeoutMs = 5000;

    // Opens (or reopens) the shared connection on dataFolder + "database.sqlite".
    // The file must already exist and be an SQLite database. False with the reason in
    // error when it cannot be opened; the connection open before then stays open.
    static bool open(const QString &dataFolder, QString *error = nullptr);
    static void close();
    static bool isOpen();

    // Another connection, under its own name, on an existing database file and set up as
    // the shared one. Nothing is created: a missing file or one that is no SQLite database
    // gives false with the reason in error.
    static bool openNamed(const QString &connectionName, const QString &filePath, QString *error = nullptr);
    static void closeNamed(const QString &connectionName);
    static QSqlDatabase connection();
    static QString filePath();
    static QString folder(); // the folder of filePath(), ending with "/"

    // How long a statement waits for another connection's lock before it fails;
    // applies to the connections opened from then on.
    static void setBusyTimeout(int milliseconds);

    // Statements run through runQuery() since the program started, on any connection.
    static quint64 statementCount();
};

// Runs one statement with bound values on the shared connection. Throws DatabaseError.
QSqlQuery runQuery(const QString &sql, const QVariantList &values = {});
// A statement failed: the statement goes to the error log only, and the error thrown carries
// the number and the description, which may reach the screen.
[[noreturn]] void statementFailed(const QString &description, int number, const QString &sql);
// The same on another open connection.
QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant queryValue(const QString &sql, const QVariantList &values = {});

// Dates are stored as "yyyy-MM-dd" text, date-times as "yyyy-MM-dd HH:mm:ss".
QString sqlDate(const QDate &date);
QDate dateFromSql(const QVariant &value); // null QDate for Null or unreadable text

} // namespace core
