#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace core {

// A connection that is never opened again in place, since a query of it may still be held: each
// opening is a new connection under a name of its own, and it takes the place of the one in use
// only once it opened (its login and set-up done). The one it replaced is closed, so that a query
// still held on it finds no client, and stays until the next replacement, or closeAll(), removes
// it. Used on one thread, which calls closeAll() before it ends.
class ConnectionSuccession
{
public:
    // The first connection is named baseName; one that replaces another adds "-N".
    explicit ConnectionSuccession(QString baseName);

    // The connection in use, or the name the first will take.
    QString name() const { return m_name; }
    QSqlDatabase connection() const;
    // Adds a connection of driver under a name of its own and hands it to open, which sets it up
    // and opens it, answering whether it did. Opened, it takes the place of the one in use, which
    // is closed; else it is removed, and the one in use stays.
    bool replace(const QString &driver, const std::function<bool(QSqlDatabase &db)> &open);
    // Closes and removes every connection; the next one is named baseName again.
    void closeAll();

private:
    QString m_baseName;
    QString m_name;
    QString m_retired; // closed, kept while a query may still hold it
    quint64 m_replacements = 0;
};

} // namespace core
