#pragma once

#include <QString>

#include <sys/types.h>

namespace testing_support {

// A file, or a folder, that may be read but not written while this lives (a folder then takes no
// new file), as one the gym set read-only. Run as root, the calling thread alone sets aside
// root's right to override file modes (its capabilities, which are the thread's own), so the
// mode decides for it while the station's other threads (the error log's writer) keep writing.
// Everything comes back at the end.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(QString path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

private:
    QString m_path;
    mode_t m_mode = 0;
    bool m_rightsSetAside = false;
};

} // namespace testing_support
