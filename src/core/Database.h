#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace core {

// A failed statement of the shared database; the handler that started the work catches it.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The shared database "database.sqlite" of the data folder, open for the whole run and
// shared by every subsystem through one named connection.
class Database
{
public:
    static inline const QString FileName = QStringLiteral("database.sqlite");
    static inline const QString ConnectionName = QStringLiteral("station");

    // Opens (or reopens) the shared connection on dataFolder + "database.sqlite".
    // The file must already exist. False with the reason in error when it cannot be opened.
    static bool open(const QString &dataFolder, QString *error = nullptr);
    static void close();
    static bool isOpen();
    static QSqlDatabase connection();
    static QString filePath();
};

// Runs one statement with bound values on the shared connection. Throws DatabaseError.
QSqlQuery runQuery(const QString &sql, const QVariantList &values = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant queryValue(const QString &sql, const QVariantList &values = {});

// Dates are stored as "yyyy-MM-dd" text, date-times as "yyyy-MM-dd HH:mm:ss".
QString sqlDate(const QDate &date);
QString sqlDateTime(const QDateTime &moment);
QDate dateFromSql(const QVariant &value);  // null QDate for Null or unreadable text

} // namespace core
