/*
 * Tests whether a path opens for reading or for writing by opening it and closing it at once, and
 * turns the resulting errno into a missing-file verdict or the system's text.
 */
#include "core/FileAccess.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace core {

int openError(const QString &path, FileUse use)
{
    // Without O_CREAT or O_TRUNC, a write test neither creates nor empties the file, and
    // O_NONBLOCK keeps a FIFO or a device from blocking the open.
    const int handle = ::open(QFile::encodeName(path).constData(),
                              (use == FileUse::Read ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    ::close(handle);
    return 0;
}

bool isMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace core
