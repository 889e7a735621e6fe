#pragma once

#include "decision/Services.h"

#include <QStringList>
#include <QTimer>

namespace decision {

class DecisionRun;
struct DecisionState;

// TESTA_ACESSO: takes the identification out of the PIN box, finds the person and applies the
// rules of that person's kind, ending in a release, a denial or no outcome. One decision at
// a time: an identification handed over while one is under way waits, and is decided from the
// event loop, in the order it came, once the running decision has ended; the same text
// handed over again meanwhile waits once. A decision holds the station's access turn; one
// handed over while a release nobody decided holds it waits for that release the same way.
class AccessDecision
{
public:
    AccessDecision(const Services &services, DecisionState &state);

    void TESTA_ACESSO();
    bool running() const { return m_running; }

private:
    // box: the text taken from the PIN box, now or when it came during an earlier decision.
    void decideOnce(const QString &box);
    // The turn is taken by another access: the next waiting one is decided once it is free.
    bool heldByAnother();
    void decideNextWaiting();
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
    QStringList m_waiting; // the boxes of identifications that came during a decision
    QTimer m_nextWaiting;
    bool m_waitingForTurn = false; // told when another access's turn ends
};

} // namespace decision
