#pragma once

#include <QString>

#include <sys/types.h>

namespace testing_support {

// A file or folder given a narrower mode while this lives. Run as root, the calling thread and
// the settings writer's, which writes for it, set aside meanwhile their rights to override file
// modes (capabilities are each thread's own), so that the mode decides for them while the
// station's other threads (the error log's writer) go on as before. Everything comes back at the
// end, once the settings asked for meanwhile have been tried.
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
