#pragma once

#include "core/database/MemberClaims.h"

namespace decision {

// One station at a time asks a partner about a member: the decision claims the member
// (core::MemberClaims) once, before the partners are asked. The claim is let go once no partner
// is asked any more (after the partners' last stage, or at the outcome), in the round trip of the
// decision's next statement, unless a pass the partner validated waits to be written: it then
// holds until that pass is in the database, where every station sees it (the pass's write lets it
// go), and gives way only when this station is gone.
class PartnerClaim
{
public:
    using Outcome = core::MemberClaims::Outcome;

    // Taken now.
    explicit PartnerClaim(qint64 codigo);
    // Taken by a read that carried it (core::MemberClaims::takenBy).
    PartnerClaim(qint64 codigo, Outcome taken);
    // Lets go what was not let go; a release no statement carried goes once the station is back
    // in its event loop.
    ~PartnerClaim();
    PartnerClaim(const PartnerClaim &) = delete;
    PartnerClaim &operator=(const PartnerClaim &) = delete;

    Outcome outcome() const { return m_outcome; }
    // A validated pass waits to be written: the claim outlives the decision.
    void keepForPass() { m_keptForPass = true; }
    // No partner is asked any more: the claim goes with the next statement.
    void letGo();
    // Asked for again after it was let go: taken again (at no cost while its release still
    // waits for a statement).
    void holdAgain();
    bool letGone() const { return m_letGo; }

private:
    qint64 m_codigo;
    Outcome m_outcome;
    bool m_keptForPass = false;
    bool m_letGo = false;
};

} // namespace decision
