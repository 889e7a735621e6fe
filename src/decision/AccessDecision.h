#pragma once

#include "decision/Services.h"

#include "core/AccessTurn.h"

#include <QStringList>

namespace decision {

class DecisionRun;
struct DecisionState;

// TESTA_ACESSO: takes the identification out of the PIN box, finds the person and applies the
// rules of that person's kind, ending in a release, a denial or no outcome. One decision at
// a time: a decision holds the station's access turn, and an identification handed over while
// any access holds it (or others wait for it) waits in the turn's queue, in the order it came,
// and is decided from the event loop in its turn; the same text handed over again meanwhile
// waits once.
class AccessDecision
{
public:
    AccessDecision(const Services &services, DecisionState &state);

    void TESTA_ACESSO();
    bool running() const { return m_running; }

private:
    // box: the text taken from the PIN box, now or when it came during an earlier decision.
    void decideOnce(const QString &box);
    core::AccessTurn &turn();
    void runDecision(const QString &box);
    void decide(DecisionRun &run, const QString &box);
    void numericPath(DecisionRun &run);
    void kindLetterPath(DecisionRun &run);
    void foundPath(DecisionRun &run);
    void memberStagesPath(DecisionRun &run);
    void notFoundPath(DecisionRun &run, const QString &where, const QVariant &key);
    void handleFailure(DecisionRun &run, const std::exception &failure);

    const Services m_services;
    DecisionState &m_state;
    bool m_running = false;
    core::AccessTurn m_ownTurn; // the turn of a decision without the station's
    QStringList m_waiting;      // the boxes waiting for the turn, each once
};

} // namespace decision
