#pragma once

#include "decision/DecisionState.h"
#include "decision/Services.h"

#include <QDate>
#include <QString>
#include <functional>

namespace core {
class Screen;
}

namespace decision {

// A member or personal trainer of another unit of the group, however they were found.
struct OtherUnitPerson
{
    enum class Kind { Member, Trainer };

    static OtherUnitPerson member(const OtherUnitMember &member);

    Kind kind = Kind::Member;
    QString code; // codaluno, or codpersonal for a trainer
    QString id_Sede;
    QString Nome;
    QDate vcto; // invalid: counts as expired
    QString nome_sede;
};

// Admits a person of another unit without the local rules. Up to their due date (the day
// itself included) the name and due date are shown, the station yields once, every device is
// released with an empty text, with no person of the access (none of ours: no parity is kept
// on the last local person), and once a turnstile got it the access goes to the other units'
// log and to the history. A release that reached no turnstile records nothing and says so on
// the screen. Past the due date, or without one, the person is only shown as expired.
class OtherUnitAdmission
{
public:
    enum class Outcome { Released, Expired, NotReleased };

    struct Parts
    {
        core::Screen &screen;
        OtherUnits &otherUnits;
        HistoryWriter &history;
        AccessRelease &release;
        DecisionState &state; // CodigoPessoaAtual
    };

    // Where the callers differ.
    struct Style
    {
        // The expired message shows the name upper-cased.
        bool upperCaseExpiredName = false;
        // Empty: a failing step ends the admission and the failure reaches the caller.
        // Otherwise the step is logged under this procedure and the next one runs.
        QString trappingProcedure;
    };

    OtherUnitAdmission(Parts parts, Style style);

    // Throws a DecisionFailure for a code that is no 32-bit number, unless failures are trapped.
    Outcome admit(const OtherUnitPerson &person);

private:
    void step(const QString &name, const std::function<void()> &work);

    Parts m_parts;
    Style m_style;
};

} // namespace decision
