#pragma once

#include "DayFolder.h"

#include <memory>

namespace scenarios {

// The check-in partners' services (Gympass and TotalPass) as the station meets them when they
// are down or slow. The station trusts only the system's certificate authorities, so no
// stand-in of the runner can complete its TLS handshake: each peer closes a connection at once
// (a partner that is down), after a delay (one that answers slowly) or never (one that does
// not answer at all, until the station gives up). Two members get an id of a partner each.
class Partners
{
public:
    enum class Partner { Gympass, TotalPass };
    enum class Answer { AtOnce, Slowly, Never };

    // Writes the partners' id files for the two members (person codes "A" + digits); throws
    // std::runtime_error.
    Partners(const DayFolder &folder, const QString &gympassMember, const QString &totalPassMember);
    ~Partners();

    DayFolder::Settings settings() const;
    void answer(Partner partner, Answer answer);
    int connections(Partner partner) const;

    static constexpr int SlowMs = 3000;

private:
    class Peer;

    std::unique_ptr<Peer> m_gympass;
    std::unique_ptr<Peer> m_totalPass;
};

} // namespace scenarios
