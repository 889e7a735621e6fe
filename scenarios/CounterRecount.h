#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace scenarios {

// The counters the decision keeps, read before and after the day and compared with what the
// day's records give: each passport's used credits grow by its uses, each member's visits by
// their releases as a visitor.
class CounterRecount
{
public:
    explicit CounterRecount(QString connection) : m_connection(std::move(connection)) {}

    bool before();
    // Counters that moved otherwise than their records say, one line each.
    QStringList after() const;

private:
    QHash<qint64, qint64> passportCredits() const;
    QHash<qint64, qint64> visits() const;
    QHash<qint64, qint64> counts(const QString &statement, qint64 since = -1) const;

    QString m_connection;
    QHash<qint64, qint64> m_credits;
    QHash<qint64, qint64> m_visits;
    qint64 m_lastUse = -1;
    qint64 m_lastRow = -1;
};

} // namespace scenarios
