#pragma once

#include "support/RestrictedMode.h"

#include <utility>

namespace testing_support {

// A file, or a folder, that may be read but not written while this lives (a folder then takes no
// new file), as one the gym set read-only.
class ReadOnlyFile : public RestrictedMode
{
public:
    explicit ReadOnlyFile(QString path) : RestrictedMode(std::move(path), 0444, 0555) {}
};

} // namespace testing_support
