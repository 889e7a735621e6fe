#include "support/ForbiddenFile.h"

#include "core/settings/ConfigStore.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void setMode(const QString &path, mode_t mode)
{
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

uid_t nobody()
{
    const passwd *user = ::getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

} // namespace

ForbiddenFile::ForbiddenFile(QString path, Access access)
    : m_path(std::move(path))
    , m_folder(QFileInfo(m_path).absolutePath())
    , m_mode(modeOf(m_path))
    , m_folderMode(modeOf(m_folder))
    , m_asNobody(::geteuid() == 0)
{
    // The settings writer's thread shares the rights and the user: what was asked for before is
    // written with them as they were, and what is asked for now is written before they come back.
    EXPECT_TRUE(core::flushSettings());
    const mode_t readOnly = QFileInfo(m_path).isDir() ? 0555 : 0444;
    setMode(m_path, access == Access::None ? 0 : readOnly);
    if (!m_asNobody)
        return;
    // The real and saved user stay root, so root's rights come back when the effective one does.
    setMode(m_folder, 0777);
    EXPECT_EQ(::seteuid(nobody()), 0);
}

ForbiddenFile::~ForbiddenFile()
{
    EXPECT_TRUE(core::flushSettings());
    if (m_asNobody) {
        EXPECT_EQ(::seteuid(0), 0);
        setMode(m_folder, m_folderMode);
    }
    setMode(m_path, m_mode);
}

} // namespace testing_support
