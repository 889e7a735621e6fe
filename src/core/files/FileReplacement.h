#pragma once

#include "core/files/FileStamp.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace core {

class DiskSync;

// Replaces a whole file at once without waiting for the disk: the new bytes go to a new file
// in the same folder, which is renamed over the old one, so a reader (of this process or
// another) sees the old file or the new one whole, and a read right after sees the new one.
// Making the file and its folder durable is left to a DiskSync; a power cut in the moments
// after a write may keep the old file, never a part of the new one.
// A replaced file keeps its mode and group (and its owner where the system allows), unless
// permissions are set; where the new file cannot take the old one's group (the user is not in
// it), or cannot be made at all (a folder the user may not write, where a link may lead), the
// old file is written in place instead: a reader may then meet it half-written, but a failed
// write (a full disk, a size limit) leaves it with its old text, whole.
class FileReplacement
{
public:
    explicit FileReplacement(QString path);
    FileReplacement(QString path, DiskSync &sync);

    // Unset: a replaced file keeps its own permissions, owner and group, and a new one gets the
    // default ones. Set: the file gets these permissions and becomes the writer's own.
    void setPermissions(QFileDevice::Permissions permissions) { m_permissions = permissions; }
    // False when the file could not be replaced (errorString() says why); the old one is then
    // left as it was. A file that exists but may not be written is never replaced.
    bool write(const QByteArray &bytes);
    const QString &errorString() const { return m_error; }
    // The stamp of the file the last write made; unset when it failed.
    const std::optional<FileStamp> &written() const { return m_written; }

    // Makes room for a file written in place to reach length before its first byte is
    // written: 0, or the errno of why there is none. Reserves the disk's blocks where the file
    // system can, else grows the file (which a size limit refuses); a test hands one that
    // reserves nothing, as a file system does that grows a file without blocks.
    using ReserveSpace = std::function<int(int handle, off_t length)>;
    void setReserveSpace(ReserveSpace reserve) { m_reserve = std::move(reserve); }

    // The syncs of every replacement not handed one of its own.
    static DiskSync &sharedSync();

private:
    // mode: the permissions to set, if any.
    bool writeInPlace(const QByteArray &target, const QByteArray &bytes, std::optional<mode_t> mode);
    bool fail(const QString &what, int error);

    QString m_path;
    DiskSync &m_sync;
    std::optional<QFileDevice::Permissions> m_permissions;
    QString m_error;
    std::optional<FileStamp> m_written;
    ReserveSpace m_reserve;
};

} // namespace core
