/*
 * Keeps the one release bound shared by the whole process and the wait that enforces it. It also
 * reads what kind of person a person code names from its leading letter.
 */
#include "handoff/ReleaseTarget.h"

#include "core/TextHelpers.h"

#include <QEventLoop>
#include <QTimer>

namespace handoff {

namespace {
int boundMs = ReleaseBound::DefaultMs;
} // namespace

int ReleaseBound::ms()
{
    return boundMs;
}

void ReleaseBound::setMs(int ms)
{
    boundMs = ms;
}

// Checks once before looping, so an already reached release costs no event processing. Otherwise
// reached() is polled every 5 ms while events run, and the last call decides, so a release reached
// as the bound fires still counts.
bool ReleaseBound::waitFor(const std::function<bool()> &reached)
{
    if (reached())
        return true;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (reached())
            loop.quit();
    });
    bound.start(boundMs);
    check.start(5);
    loop.exec();
    return reached();
}

ReleaseRequest::PersonKind ReleaseRequest::kindOf(const QString &personCode)
{
    // "A123" gives Member; "A" and "A12x" give None, since the rest must be digits.
    if (personCode.size() < 2 || !core::isDigitsOnly(personCode.mid(1)))
        return PersonKind::None;
    switch (personCode.at(0).unicode()) {
    case 'A':
        return PersonKind::Member;
    case 'U':
        return PersonKind::Staff;
    case 'P':
        return PersonKind::Trainer;
    case 'T':
        return PersonKind::Outsourced;
    case 'D':
        return PersonKind::Dependant;
    default:
        return PersonKind::None;
    }
}

} // namespace handoff
