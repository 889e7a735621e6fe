#pragma once

#include <QByteArray>
#include <optional>

#include <sys/stat.h>

namespace core {

// What tells one version of a file from another: a replacement of the whole file makes a new
// inode, an edit in place moves the modification time or the size.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static std::optional<FileStamp> of(const QByteArray &encodedPath)
    {
        struct stat info;
        if (::stat(encodedPath.constData(), &info) != 0)
            return std::nullopt;
        return of(info);
    }

    static std::optional<FileStamp> ofOpen(int handle)
    {
        struct stat info;
        if (::fstat(handle, &info) != 0)
            return std::nullopt;
        return of(info);
    }

    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }

private:
    static FileStamp of(const struct stat &info) { return {info.st_dev, info.st_ino, info.st_size, info.st_mtim}; }
};

} // namespace core
