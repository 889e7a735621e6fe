#include "support/RefusedPort.h"

#include <QFile>
#include <gtest/gtest.h>
#include <utility>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

namespace {

// The capabilities that let a thread open a file whatever its mode.
constexpr quint32 ModeOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// The calling thread's capabilities, read and set through the system calls themselves, which
// act on that thread alone.
struct ThreadCapabilities
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

    bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
};

// Sets the mode overrides aside (off) or back (on); false when the thread had none to set aside.
bool setModeOverrides(bool on)
{
    ThreadCapabilities capabilities;
    if (!capabilities.read() || (capabilities.data[0].permitted & ModeOverrides) == 0)
        return false;
    if (on)
        capabilities.data[0].effective |= capabilities.data[0].permitted & ModeOverrides;
    else
        capabilities.data[0].effective &= ~ModeOverrides;
    EXPECT_TRUE(capabilities.write());
    return true;
}

} // namespace

RefusedPort::RefusedPort(QString device) : m_device(std::move(device))
{
    struct stat status;
    const QByteArray path = QFile::encodeName(m_device);
    EXPECT_EQ(::stat(path.constData(), &status), 0) << path.constData();
    m_mode = status.st_mode & 07777;
    EXPECT_EQ(::chmod(path.constData(), 0), 0) << path.constData();
    m_rightsSetAside = setModeOverrides(false);
}

RefusedPort::~RefusedPort()
{
    if (m_rightsSetAside)
        setModeOverrides(true);
    EXPECT_EQ(::chmod(QFile::encodeName(m_device).constData(), m_mode), 0);
}

} // namespace testing_support
