#pragma once

#include "GymDatabase.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace scenarios {

// Where a reader of a table's new rows stands, the rows taken in the order of their keys. On a
// server a row whose key was given out first may be committed after a later one: a key passed
// over is looked for again until it comes, for as long as a write may take.
class RowCursor
{
public:
    void start(qint64 last) { m_last = last; }
    qint64 last() const { return m_last; }
    // Rows whose key is above this may be new.
    qint64 from();
    // True the first time a key is taken.
    bool take(qint64 key);

private:
    static constexpr qint64 MissingWaitMs = 30000;

    qint64 m_last = -1;
    QHash<qint64, qint64> m_missing; // key passed over -> when, on m_clock
    QElapsedTimer m_clock;
};

// Reads the records of accesses the station adds to the shared database, through a connection
// of its own: history rows, releasing or not, and the uses of passports (a passport release
// records its use in place of a history row).
class HistoryWatch
{
public:
    // A history row or a passport use (which releases).
    struct Row
    {
        qint64 member = 0; // the member's code; 0 for a row of nobody's or a staff user's
        bool releasing = false;
        bool freeAccess = false; // "Acesso LIVRE": a release another program asked for
    };

    explicit HistoryWatch(const GymDatabase &gym);
    ~HistoryWatch();

    // Opens the connection, afresh when it was open; the day's rows start at its first opening.
    bool open();
    QString connectionName() const { return m_connection; }
    // Rows added since the previous call (none when the database is busy: read next time).
    QList<Row> take();
    static bool releasing(const QString &action);
    // A partner's accepted check-in writes its "{GYMPASS} id" row and then its own "Acesso de
    // aluno por gympass" before the release writes the release's: a releasing row that follows
    // such a row of the same member is the check-in's, no record of a release.
    static bool recordsRelease(const QString &action, const QString &previousAction);
    // A day passport already used today lets its holder in again with no record at all.
    bool dayPassportUsed(const QString &pin, const QDate &today) const;

    // At the end of the day.
    QString integrityCheck() const;
    // Identical releasing rows (person, moment and action) written more than once. The day lets
    // nobody in twice within one second (a pair's second person is another), so each is a row
    // written twice.
    int doubledRows() const;
    // The actions of the rows the day added for a member, in order.
    QStringList actionsOf(qint64 member) const;
    // The member's partner passes of a day in FreePassUso; -1 when they cannot be read.
    int partnerPassesOf(qint64 member, const QDate &day) const;

private:
    qint64 lastRowOf(const QString &table) const;
    QString serverCheck() const;
    QSqlQuery prepared(const QString &statement) const;

    const GymDatabase &m_gym;
    QString m_connection;
    qint64 m_firstRow = -1;
    RowCursor m_rows;
    RowCursor m_passportUses;
    QHash<qint64, QString> m_lastActionOf; // by member
};

} // namespace scenarios
