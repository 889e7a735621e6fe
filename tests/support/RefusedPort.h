#pragma once

#include "support/RestrictedMode.h"

#include <utility>

namespace testing_support {

// A serial device (a pseudo-terminal's node) that the station may not open while this lives, as
// a port of the group dialout is to a user outside that group: its mode is 0. The station opens
// its ports on the calling thread. Ports open already stay open.
class RefusedPort : public RestrictedMode
{
public:
    explicit RefusedPort(QString device) : RestrictedMode(std::move(device), 0, 0) {}
};

} // namespace testing_support
