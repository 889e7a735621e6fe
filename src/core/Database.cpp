#include "core/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

namespace core {

namespace {
QString openFile;
}

bool Database::open(const QString &dataFolder, QString *error)
{
    const QString path = QDir(dataFolder).filePath(FileName);
    close();
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("Banco de dados não encontrado: %1").arg(path);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    openFile = path;
    return true;
}

void Database::close()
{
    if (QSqlDatabase::contains(ConnectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(ConnectionName);
    }
    openFile.clear();
}

bool Database::isOpen()
{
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

QSqlQuery runQuery(const QString &sql, const QVariantList &values)
{
    if (!Database::isOpen())
        throw DatabaseError(QStringLiteral("Banco de dados não está aberto"));
    QSqlQuery query(Database::connection());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DatabaseError(query.lastError().text() + QStringLiteral(" :: ") + sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(query.lastError().text() + QStringLiteral(" :: ") + sql);
    return query;
}

QVariant queryValue(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = runQuery(sql, values);
    return query.next() ? query.value(0) : QVariant();
}

QString sqlDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString sqlDateTime(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDate dateFromSql(const QVariant &value)
{
    if (value.isNull())
        return {};
    return QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace core
