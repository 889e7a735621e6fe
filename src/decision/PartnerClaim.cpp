/*
 * Wraps one member claim taken through core::MemberClaims. letGo releases it at most once, and
 * never while a pass is kept. holdAgain takes it back after a letGo. The destructor lets go and
 * then sends any pending release.
 */
#include "decision/PartnerClaim.h"

#include <utility>

namespace decision {

PartnerClaim::PartnerClaim(qint64 codigo) : m_codigo(codigo), m_outcome(core::MemberClaims::take(codigo))
{
}

PartnerClaim::PartnerClaim(qint64 codigo, Outcome taken) : m_codigo(codigo), m_outcome(taken)
{
}

PartnerClaim::~PartnerClaim()
{
    letGo();
    core::MemberClaims::sendLetGoSoon();
}

void PartnerClaim::letGo()
{
    // The release is queued only for a claim this station holds, that keeps no pass, and that has
    // not been let go already. std::exchange marks it let go, so a second call queues nothing.
    if (m_outcome == Outcome::Held && !m_keptForPass && !std::exchange(m_letGo, true))
        core::MemberClaims::releaseWithNextStatement(m_codigo);
}

void PartnerClaim::holdAgain()
{
    // Takes the claim again only if letGo had released it, and clears the let-go flag.
    if (std::exchange(m_letGo, false))
        m_outcome = core::MemberClaims::take(m_codigo);
}

} // namespace decision
