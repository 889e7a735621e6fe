#pragma once

#include <QString>

namespace decision {

// One station at a time asks a partner about a member: a row of the member in LogAcesso of the
// kind "PARCEIRO", stamped with the moment it was taken, claimed before the partner is asked and
// given up once the pass is in the database. The claim locks the member's own rows first, as the
// last-access stamp's claim does, so two claims about one member take turns and claims about
// different members never wait for each other. A claim older than LifetimeSeconds is one a
// stopped station left: the next claim takes its place.
class PartnerClaim
{
public:
    static constexpr int LifetimeSeconds = 60;
    // How long the claim waits for another writer's lock before the partner is asked unguarded.
    static constexpr int LockWaitMs = 1000;

    enum class Outcome {
        Held,          // this station holds the claim
        HeldElsewhere, // another station asks the partner, or just did
        Unguarded,     // the database took no claim (logged): the partner is asked all the same
    };

    explicit PartnerClaim(qint64 codigo);
    PartnerClaim(const PartnerClaim &) = delete;
    PartnerClaim &operator=(const PartnerClaim &) = delete;

    Outcome outcome() const { return m_outcome; }
    // Gives a held claim up; one the database does not let go of lasts until it expires.
    void giveUp();

private:
    qint64 m_codigo;
    QString m_stamp;
    Outcome m_outcome = Outcome::Unguarded;
};

} // namespace decision
