#pragma once

#include "decision/Services.h"

namespace decision {

class DecisionRun;
struct DecisionState;

// TESTA_ACESSO: reads the identification in the PIN box, finds the person and applies the
// rules of that person's kind, ending in a release, a denial or no outcome. One decision at
// a time: an identification arriving while one is under way is refused and logged.
class AccessDecision
{
public:
    AccessDecision(const Services &services, DecisionState &state);

    void TESTA_ACESSO();
    bool running() const { return m_running; }

private:
    void decide(DecisionRun &run);
    void numericPath(DecisionRun &run);
    void kindLetterPath(DecisionRun &run);
    void foundPath(DecisionRun &run);
    void memberStagesPath(DecisionRun &run);
    void notFoundPath(DecisionRun &run, const QString &where, const QVariant &key);
    void handleFailure(DecisionRun &run, const std::exception &failure);

    const Services m_services;
    DecisionState &m_state;
    bool m_running = false;
};

} // namespace decision
