/*
 * Opens each new Qt SQL connection under a fresh name beside the one in use; only once it opens
 * does it become current, while the old one is closed and kept as retired until the next
 * replacement. closeAll() closes and removes both and resets the name.
 */
#include "core/database/ConnectionSuccession.h"

#include <utility>

namespace core {

namespace {

void closeAndRemove(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

ConnectionSuccession::ConnectionSuccession(QString baseName) : m_baseName(std::move(baseName)), m_name(m_baseName)
{
}

QSqlDatabase ConnectionSuccession::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

bool ConnectionSuccession::replace(const QString &driver, const std::function<bool(QSqlDatabase &db)> &open)
{
    const bool inUse = QSqlDatabase::contains(m_name);
    // With base "db" already registered, replacements are named "db-1", "db-2"; closeAll() never
    // resets this counter.
    const QString next = inUse ? QStringLiteral("%1-%2").arg(m_baseName).arg(++m_replacements) : m_name;
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, next);
        opened = open(db);
        if (!opened)
            db.close();
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(next);
        return false;
    }
    if (inUse) {
        connection().close();
        if (!m_retired.isEmpty())
            QSqlDatabase::removeDatabase(m_retired);
        m_retired = std::exchange(m_name, next);
    }
    return true;
}

void ConnectionSuccession::closeAll()
{
    closeAndRemove(m_name);
    if (!m_retired.isEmpty())
        closeAndRemove(std::exchange(m_retired, {}));
    m_name = m_baseName;
}

} // namespace core
