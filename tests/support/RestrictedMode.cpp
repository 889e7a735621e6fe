#include "support/RestrictedMode.h"

#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsWriter.h"

#include <QFile>
#include <gtest/gtest.h>
#include <utility>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

namespace {

// The capabilities that let a thread open or write a file or folder whatever its mode.
constexpr quint32 ModeOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Sets the calling thread's overrides aside (off) or back (on), through the system calls
// themselves, which act on that thread alone; false when it had none to set aside.
bool setModeOverrides(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0 || (data[0].permitted & ModeOverrides) == 0)
        return false;
    if (on)
        data[0].effective |= data[0].permitted & ModeOverrides;
    else
        data[0].effective &= ~ModeOverrides;
    EXPECT_EQ(::syscall(SYS_capset, &header, data), 0);
    return true;
}

// The settings writer's thread writes for the caller: its overrides go and come back with the
// caller's. Every write asked for before is made first, with the rights it was asked under.
void setWriterModeOverrides(bool on)
{
    EXPECT_TRUE(core::flushSettings());
    core::SettingsWriter::instance().add([on] { setModeOverrides(on); });
    EXPECT_TRUE(core::flushSettings());
}

} // namespace

RestrictedMode::RestrictedMode(QString path, mode_t fileMode, mode_t folderMode) : m_path(std::move(path))
{
    struct stat status;
    const QByteArray name = QFile::encodeName(m_path);
    EXPECT_EQ(::stat(name.constData(), &status), 0) << name.constData();
    m_mode = status.st_mode & 07777;
    EXPECT_EQ(::chmod(name.constData(), S_ISDIR(status.st_mode) ? folderMode : fileMode), 0) << name.constData();
    m_rightsSetAside = setModeOverrides(false);
    if (m_rightsSetAside)
        setWriterModeOverrides(false);
}

RestrictedMode::~RestrictedMode()
{
    if (m_rightsSetAside) {
        setWriterModeOverrides(true);
        setModeOverrides(true);
    }
    EXPECT_EQ(::chmod(QFile::encodeName(m_path).constData(), m_mode), 0);
}

} // namespace testing_support
