#pragma once

#include "core/database/MemberClaims.h"

namespace decision {

// One station at a time asks a partner about a member: the decision claims the member
// (core::MemberClaims) once, before the partners are asked. The claim is let go when the
// decision ends, unless a pass the partner validated waits to be written: it then holds until
// that pass is in the database, where every station sees it (the pass's write lets it go), and
// gives way only when this station is gone.
class PartnerClaim
{
public:
    using Outcome = core::MemberClaims::Outcome;

    explicit PartnerClaim(qint64 codigo);
    ~PartnerClaim();
    PartnerClaim(const PartnerClaim &) = delete;
    PartnerClaim &operator=(const PartnerClaim &) = delete;

    Outcome outcome() const { return m_outcome; }
    // A validated pass waits to be written: the claim outlives the decision.
    void keepForPass() { m_keptForPass = true; }

private:
    qint64 m_codigo;
    Outcome m_outcome;
    bool m_keptForPass = false;
};

} // namespace decision
