#include "biometrics/DeviceAddress.h"

#include <gtest/gtest.h>

namespace {

// A device's address as written in a setting, against the address a connection comes from.
TEST(DeviceAddress, APeerIsTheDeviceByItsHostAlone)
{
    const struct
    {
        const char *written;
        const char *peer;
        bool device;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {" 127.0.0.1:41012 ", "127.0.0.1", true},
        {"127.0.0.1:41012", "::ffff:127.0.0.1", true}, // an IPv4 peer on a listener of both families
        {"[::1]:41012", "::1", true},
        {"::1", "::1", true},
        {"127.0.0.1:41012", "127.0.0.2", false},
        {"192.168.0.10", "192.168.0.1", false},
        {"localhost", "127.0.0.1", false},
        {"", "127.0.0.1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written + std::string(" / ") + c.peer);
        EXPECT_EQ(biometrics::isFromDevice(QHostAddress(QString::fromLatin1(c.peer)), QString::fromLatin1(c.written)),
                  c.device);
    }
}

} // namespace
