#include "handoff/ReleaseTarget.h"

#include "core/TextHelpers.h"

namespace handoff {

ReleaseRequest::PersonKind ReleaseRequest::kindOf(const QString &personCode)
{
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
