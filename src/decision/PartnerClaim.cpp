#include "decision/PartnerClaim.h"

namespace decision {

PartnerClaim::PartnerClaim(qint64 codigo) : m_codigo(codigo), m_outcome(core::MemberClaims::take(codigo))
{
}

PartnerClaim::~PartnerClaim()
{
    if (m_outcome == Outcome::Held && !m_keptForPass)
        core::MemberClaims::release(m_codigo);
}

} // namespace decision
