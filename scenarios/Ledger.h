#pragma once

#include "GymDatabase.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace scenarios {

// What the day's admissions leave besides their history rows, read before and after the day:
// each last-access stamp that moved belongs to a record of that person at that moment (a
// history row or a passport use within a few seconds), and each member's points grew by the
// day's points exactly when the member's first stamp of the day was written with a record of
// the day, never twice. A stamp or points left by
// a decision that recorded nothing (a release that reached no turnstile, a commit whose answer
// was lost) shows here.
class Ledger
{
public:
    static constexpr int PointsPerDay = 7; // "Pontuação por acesso <weekday>" of the day's stations

    Ledger(const GymDatabase &gym, QString connection) : m_gym(gym), m_connection(std::move(connection)) {}

    bool before(const QString &today);
    // One line per stamp or points with no record; `skipped`: people whose access a kill cut.
    QStringList after(const QSet<qint64> &skipped);
    // "stamps N points M", the moved ones, for the summary.
    QString summary() const;
    // The same for some members alone.
    QString summaryOf(const QSet<qint64> &members) const;

private:
    using Person = QPair<QString, qint64>; // kind ("ALUNO", "PERSONAL"), code
    QHash<Person, QString> stamps() const;
    QHash<qint64, qint64> points() const;

    const GymDatabase &m_gym;
    QString m_connection;
    QString m_today; // yyyyMMdd
    QHash<Person, QString> m_stamps;
    QHash<qint64, qint64> m_points;
    qint64 m_lastRow = -1;
    qint64 m_lastUse = -1; // of a passport
    int m_movedStamps = 0;
    qint64 m_pointsCredited = 0;
    QSet<qint64> m_stampedMembers;      // members whose stamp moved
    QHash<qint64, qint64> m_pointsGrown; // by member
};

} // namespace scenarios
