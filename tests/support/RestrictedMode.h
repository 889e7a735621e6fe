#pragma once

#include <QString>

#include <sys/types.h>

namespace testing_support {

// A file or folder given a narrower mode while this lives. Run as root, the calling thread alone
// sets aside meanwhile its rights to override file modes (its capabilities are the thread's
// own), so that the mode decides for it while the station's other threads (the error log's
// writer) go on as before. Everything comes back at the end.
class RestrictedMode
{
public:
    RestrictedMode(QString path, mode_t fileMode, mode_t folderMode);
    ~RestrictedMode();
    RestrictedMode(const RestrictedMode &) = delete;
    RestrictedMode &operator=(const RestrictedMode &) = delete;

private:
    QString m_path;
    mode_t m_mode = 0;
    bool m_rightsSetAside = false;
};

} // namespace testing_support
