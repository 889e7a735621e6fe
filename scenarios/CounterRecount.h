#pragma once

#include "GymDatabase.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace scenarios {

// The counters the decision keeps, read before and after the day and compared with what the
// day's records give: each passport's used credits grow by its uses, each member's visits by
// their releases as a visitor, and each member's accesses after expiry by none or all of
// their releases as a member (the day has one date, so a member's enrolment stays within its
// grace or out of it all day), with the member's mirror of that count equal to it.
class CounterRecount
{
public:
    CounterRecount(const GymDatabase &gym, QString connection) : m_gym(gym), m_connection(std::move(connection)) {}

    bool before();
    // Counters that moved otherwise than their records say, one line each.
    QStringList after() const;

private:
    QHash<qint64, qint64> passportCredits() const;
    QHash<qint64, qint64> visits() const;
    QHash<qint64, qint64> accessesAfterExpiry() const;
    QStringList recountAccessesAfterExpiry() const;
    QHash<qint64, qint64> counts(const QString &statement, qint64 since = -1) const;

    const GymDatabase &m_gym;
    QString m_connection;
    QHash<qint64, qint64> m_credits;
    QHash<qint64, qint64> m_visits;
    QHash<qint64, qint64> m_afterExpiry;
    qint64 m_lastUse = -1;
    qint64 m_lastRow = -1;
};

} // namespace scenarios
