#pragma once

#include <QString>

#include <sys/types.h>

namespace testing_support {

// A serial device (a pseudo-terminal's node) that the station may not open while this lives, as
// a port of the group dialout is to a user outside that group: its mode is 0. Run as root, the
// calling thread sets aside meanwhile the rights that override a file's mode, so that the mode
// decides; the station opens its ports on that thread. Ports open already stay open.
class RefusedPort
{
public:
    explicit RefusedPort(QString device);
    ~RefusedPort();
    RefusedPort(const RefusedPort &) = delete;
    RefusedPort &operator=(const RefusedPort &) = delete;

private:
    QString m_device;
    mode_t m_mode = 0;
    bool m_rightsSetAside = false;
};

} // namespace testing_support
