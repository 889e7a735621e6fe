#pragma once

#include "GymDatabase.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <random>

namespace scenarios {

// The gym's management program writing to the shared database while the station runs: new
// members with a plan, payments, bars and class enrolments, one change per step. It can also
// hold the database's write lock, as a long save of that program does.
class GymWriter
{
public:
    GymWriter(const GymDatabase &gym, const QDate &today, std::mt19937 &random);
    ~GymWriter();

    // Opens the connection, afresh when it was open.
    bool open();
    // One change; false (with lastError) when the database refused it. Nothing while the
    // program holds the lock: it is busy with its long save.
    bool step();
    // The release time of the settings table (configurações.timer).
    bool setReleaseSeconds(double seconds);
    // The suffix of the remote check-in store's tables (licença.CheckIn).
    bool setCheckinSuffix(const QString &suffix);
    // The member has no last access: their next one is their first.
    bool forgetLastAccess(qint64 member);
    // A file's lock only: a server locks no whole database.
    bool holdWriteLock();
    bool releaseWriteLock();
    // On a server: FreePassUso takes no new row (a lock on the gap after its last key, reads go
    // on) until passInsertsFree().
    bool holdPassInserts();
    bool passInsertsFree();
    // On a server: "HISTÓRICO" takes no new row (every row of it locked for update) until
    // passInsertsFree().
    bool holdHistoryInserts();
    int changes() const { return m_changes; }
    QString lastError() const { return m_lastError; }

private:
    bool run(const QString &statement, const QVariantList &values = {});
    bool addMember();
    QString unusedPin(qint64 code);
    qint64 anyMember();

    const GymDatabase &m_gym;
    QString m_connection;
    QDate m_today;
    std::mt19937 &m_random;
    int m_changes = 0;
    bool m_holding = false;
    QString m_lastError;
};

} // namespace scenarios
