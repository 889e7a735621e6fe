#pragma once

#include <QString>

#include <sys/types.h>

namespace testing_support {

// A file, or a folder, that the station's user may not read (Access::None) or may read but not
// write (Access::ReadOnly: a folder can then be listed and entered, no file made in it) while
// this lives. Run as root, the test process sets root's right to every
// file aside meanwhile (all its threads act as the user "nobody", and the file's folder lets
// that user in), so that the file's mode is what decides. The mode comes back at the end.
class ForbiddenFile
{
public:
    enum class Access { None, ReadOnly };

    ForbiddenFile(QString path, Access access);
    ~ForbiddenFile();
    ForbiddenFile(const ForbiddenFile &) = delete;
    ForbiddenFile &operator=(const ForbiddenFile &) = delete;

private:
    QString m_path;
    QString m_folder;
    mode_t m_mode = 0;
    mode_t m_folderMode = 0;
    bool m_asNobody = false;
};

} // namespace testing_support
