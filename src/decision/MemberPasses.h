#pragma once

#include "core/database/MemberClaims.h"
#include "decision/TableRow.h"

#include <QList>
#include <optional>

namespace decision {

// The member's rows of FreePassUso that the rules of one decision look at. On a database with
// every column the rules' conditions read, one statement reads them all: the partner check-ins
// of today, the free passes covering today and whatever is valid today or later, the database
// judging each rule's condition on each row as the rules' own queries would, and the rules pick
// the rows from here. On an older database that lacks one of those columns each rule runs its
// own query when it asks, so that only the rules that read the missing column fail. A row's
// other columns (the stay window, the description) are read when a rule reads them: one the
// table lacks fails there.
class MemberPasses
{
public:
    // Today's check-in a partner rule takes.
    enum class Checkin {
        GympassOnly, // GymPass true and TotalPass false
        Gympass,     // GymPass true
        TotalPass,   // TotalPass true
    };

    // Throws core::DatabaseError.
    static MemberPasses read(qint64 codaluno);
    // The same read carrying a claim's taking on a server in its round trip (the claim first,
    // then the passes under it); *answer is the taking's answer, or stays invalid where the
    // table's columns leave the read out.
    static MemberPasses read(qint64 codaluno, const core::MemberClaims::ServerTaking &claim, QVariant *answer);
    // Whether the member has a pass valid today or later, asked on its own.
    static bool validTodayOf(qint64 codaluno);

    // The rows below are empty when there is none. The newest check-in of today the rule takes.
    TableRow newestOfToday(Checkin checkin) const;
    // The first free pass (no partner's) covering today, in the order the passes were recorded.
    TableRow freePassOfToday() const;
    bool anyValidToday() const;

private:
    static MemberPasses read(qint64 codaluno, const core::MemberClaims::ServerTaking *claim, QVariant *answer);

    struct Pass
    {
        TableRow row;               // the columns the rules read besides the conditions
        bool ofToday = false;       // Data is today
        bool gymPass = false;       // GymPass true (Null false)
        bool totalPass = false;     // TotalPass true (Null false)
        bool freePassToday = false; // no partner's (GymPass false) and Data <= today <= DataValidade
        bool validToday = false;    // DataValidade today or later
    };
    static bool takes(Checkin checkin, const Pass &pass);

    qint64 m_codaluno = 0;
    std::optional<QList<Pass>> m_passes; // in the order of their keys; none: each rule asks on its own
};

} // namespace decision
