#pragma once

#include "DayFolder.h"
#include "GymDatabase.h"
#include "Tally.h"

#include "support/MariaDbServer.h"
#include "support/TcpRelay.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <random>

namespace scenarios {

// The gym group's data centre: a database of the group on the day's MariaDB server, which the
// station reaches through a relay of its own, so it can go away (every connection cut,
// nothing listening) and come back on its own. Its tables hold members and trainers of this
// unit and of two others, as many as a part of the gym, each member with a PIN and a card;
// the gym's licence joins the group. Members of the other units come to the turnstiles by
// their PIN: the keypad and the card reader hand it to the decision, which finds them among
// the other units' people the station loaded; the controller looks people up in the gym's own
// tables only and refuses them. The group's log holds one row for each the station let in.
class DataCentre
{
public:
    // Fills the group's tables from the gym's size, with PINs that are nobody's in the gym and
    // not among unusedPins, and joins the gym to the group. Throws std::runtime_error.
    DataCentre(const testing_support::MariaDbServer &server, const GymDatabase &gymDatabase,
               const QStringList &unusedPins, const QDate &today, std::mt19937 &random);
    DataCentre(const DataCentre &) = delete;
    DataCentre &operator=(const DataCentre &) = delete;

    DayFolder::Settings settings() const;
    // The PIN of a member of another unit; one whose plan is due only when the refusal shows.
    QString visitor(bool mayBeRefused, std::mt19937 &random) const;
    void goAway(qint64 atMs);
    bool comeBack(qint64 atMs);

    // After the day: the group's log against the day's records of the other units' members
    // (a record's moment on the station's clock from its start on the day's clock).
    QStringList check(const QList<IdentificationRecord> &records,
                      const std::function<QDateTime(qint64 dayMs)> &stationTimeAt) const;

private:
    struct Member
    {
        qint64 codaluno = 0;
        QString idSede;
        bool valid = false;
    };
    struct Expected
    {
        int atLeast = 0; // releases while the data centre was there
        int atMost = 0;  // all releases
        QList<QDateTime> moments;
    };

    // A member's or trainer's row of the group's tables, in the order of the columns inserted.
    using Row = QVariantList;

    void fill(QSqlDatabase &gym, QSqlDatabase &remote, const QStringList &unusedPins, const QDate &today,
              std::mt19937 &random);
    QList<Row> ownMembers(QSqlDatabase &gym, int count, const QDate &today, std::mt19937 &random) const;
    QList<Row> otherMembers(QSqlDatabase &gym, const QStringList &unusedPins, int perUnit, const QDate &today,
                            std::mt19937 &random);
    QList<Row> trainers(const QDate &today, std::mt19937 &random) const;
    bool awayDuring(qint64 fromMs, qint64 untilMs) const;
    QHash<qint64, Expected> expectedRows(const QList<IdentificationRecord> &records,
                                         const std::function<QDateTime(qint64)> &stationTimeAt,
                                         QStringList &problems) const;

    const testing_support::MariaDbServer &m_server;
    testing_support::TcpRelay m_relay;
    QString m_unit;                    // this unit's name, as the station compares it
    QHash<QString, Member> m_visitors; // by PIN
    QStringList m_validPins;
    QStringList m_allPins;
    QList<QPair<qint64, qint64>> m_outages; // from, until on the day's clock (-1: not back)
};

} // namespace scenarios
