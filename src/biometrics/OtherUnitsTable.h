#pragma once

#include "biometrics/TemplateBuffers.h"

#include <QString>
#include <functional>

namespace biometrics {

// What the data centre holds now for a finger of another unit found in the loaded copy.
struct OtherUnitCheck
{
    enum class Found {
        Held,       // entry: the row that holds the template now (the same person's, or another's)
        Gone,       // no row of another unit holds it any more
        Unconfirmed // the data centre could not say (no answer, or an error): failure says why
    };
    Found found = Found::Unconfirmed;
    DigitalIntegracao entry;
    QString failure;
};

// The other units' tables, where a finger found in their copy is confirmed before it is decided.
class OtherUnitsTable
{
public:
    using Checked = std::function<void(const OtherUnitCheck &check)>;

    virtual ~OtherUnitsTable() = default;
    // Reads what the tables hold now for the entry; checked runs once on the caller's thread,
    // within a bound made for a member who waits.
    virtual void confirma(const DigitalIntegracao &entry, Checked checked) = 0;
};

} // namespace biometrics
