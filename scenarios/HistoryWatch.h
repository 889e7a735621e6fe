#pragma once

#include <QSqlDatabase>
#include <QString>

namespace scenarios {

// Reads the history rows the station adds to the shared database, through a connection of
// its own, and tells releasing rows from the others.
class HistoryWatch
{
public:
    struct NewRows
    {
        int releases = 0;
        int others = 0;
    };

    explicit HistoryWatch(const QString &databaseFile);
    ~HistoryWatch();

    bool open();
    // Rows added since the previous call (none when the database is busy: read next time).
    NewRows take();
    static bool releasing(const QString &action);

    // At the end of the day.
    QString integrityCheck() const;
    // Identical releasing rows (person, moment and action) written more than once.
    int doubledRows() const;

private:
    QString m_connection;
    qint64 m_firstRow = -1;
    qint64 m_lastRow = -1;
};

} // namespace scenarios
