#include "core/files/FileReplacement.h"

#include "core/files/DiskSync.h"
#include "core/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr mode_t DefaultMode = 0666; // less the umask

mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto &[permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

bool writeAll(int handle, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(handle, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Writes bytes from the file's start; done counts the bytes that reached it, a failed write's
// too (a size limit lets a part through).
bool writeAt(int handle, QByteArrayView bytes, qsizetype *done)
{
    *done = 0;
    while (*done < bytes.size()) {
        const ssize_t written = ::pwrite(handle, bytes.data() + *done, size_t(bytes.size() - *done), off_t(*done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        *done += written;
    }
    return true;
}

bool readAll(int handle, QByteArray &bytes)
{
    char buffer[16384];
    for (;;) {
        const ssize_t read = ::pread(handle, buffer, sizeof buffer, off_t(bytes.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        bytes.append(buffer, read);
    }
}

// A name of its own beside the file; created new, so no other writer's file is taken over.
int createBeside(const QByteArray &target, QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, DefaultMode);
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    return -1;
}

// The length's blocks, or where the file system has no way to reserve them, the length itself.
int reserveLength(int handle, off_t length)
{
    struct stat info;
    if (::fstat(handle, &info) != 0)
        return errno;
    if (length <= info.st_size)
        return 0;
    const int error = ::posix_fallocate(handle, 0, length);
    if (error != EOPNOTSUPP && error != EINVAL)
        return error;
    return ::ftruncate(handle, length) == 0 ? 0 : errno;
}

// Gives the new file the group of the file it replaces, and its owner where the system lets it
// (only root gives a file away); false when not even the group can be kept.
bool takeOwnership(int handle, const struct stat &old)
{
    struct stat made;
    if (::fstat(handle, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid)
        return true;
    if (::fchown(handle, old.st_uid, old.st_gid) == 0)
        return true;
    return errno == EPERM && ::fchown(handle, static_cast<uid_t>(-1), old.st_gid) == 0;
}

} // namespace

FileReplacement::FileReplacement(QString path) : FileReplacement(std::move(path), sharedSync())
{
}

FileReplacement::FileReplacement(QString path, DiskSync &sync)
    : m_path(std::move(path))
    , m_sync(sync)
    , m_reserve(reserveLength)
{
}

DiskSync &FileReplacement::sharedSync()
{
    static DiskSync sync;
    return sync;
}

bool FileReplacement::write(const QByteArray &bytes)
{
    m_error.clear();
    m_written.reset();
    // A link stays a link: its target is the file replaced.
    // One status read gives the permissions, or tells a link (one whose target is gone is
    // replaced itself).
    QByteArray target = QFile::encodeName(m_path);
    struct stat old;
    bool found = ::lstat(target.constData(), &old) == 0;
    if (found && S_ISLNK(old.st_mode)) {
        found = ::stat(target.constData(), &old) == 0;
        if (found)
            target = QFile::encodeName(QFileInfo(m_path).canonicalFilePath());
    }

    // A file this process may not write keeps its bytes, its owner and its permissions: the
    // folder's right to rename over it is no right to change it.
    if (found) {
        if (const int error = openError(QFile::decodeName(target), FileUse::Write))
            return fail(QStringLiteral("o arquivo não pode ser gravado"), error);
    }

    const std::optional<mode_t> asked = m_permissions ? std::optional(modeOf(*m_permissions)) : std::nullopt;
    std::optional<mode_t> mode = asked;
    if (!mode && found)
        mode = old.st_mode & 07777;

    QByteArray temporary;
    const int handle = createBeside(target, temporary);
    if (handle < 0) {
        const int error = errno;
        // A file the user may write in a folder they may not (a link into it, often) is
        // written in place.
        if (found && (error == EACCES || error == EPERM))
            return writeInPlace(target, bytes, asked);
        return fail(QStringLiteral("não foi possível criar um arquivo novo"), error);
    }
    // A file replaced with its own permissions keeps its group too; where the new file cannot
    // have that group, the old one is written in place, keeping what it is.
    if (found && !m_permissions && !takeOwnership(handle, old)) {
        ::close(handle);
        ::unlink(temporary.constData());
        return writeInPlace(target, bytes, std::nullopt);
    }
    const bool written = (!mode || ::fchmod(handle, *mode) == 0) && writeAll(handle, bytes);
    const int writeError = errno;
    const std::optional<FileStamp> stamp = written ? FileStamp::ofOpen(handle) : std::nullopt;
    if (::close(handle) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        return fail(QStringLiteral("não foi possível gravar"), error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(QStringLiteral("não foi possível substituir o arquivo"), error);
    }
    m_written = stamp;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION   // a fuzzer's files are scratch: waiting for the disk only slows it
    m_sync.later(QFile::decodeName(target), true); // the new name is in the folder
#endif
    return true;
}

// The old text is kept in memory, and the new length is reserved before the first byte goes
// over it, so neither a full disk nor a size limit stops the write half-way; should a write
// still fail, the old text is put back and the file cut to its old length.
bool FileReplacement::writeInPlace(const QByteArray &target, const QByteArray &bytes, std::optional<mode_t> mode)
{
    const int handle = ::open(target.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
        return fail(QStringLiteral("o arquivo não pode ser gravado"), errno);
    QByteArray old;
    if (!readAll(handle, old)) {
        const int error = errno;
        ::close(handle);
        return fail(QStringLiteral("o texto antigo não pôde ser lido"), error);
    }
    if (const int error = m_reserve(handle, off_t(bytes.size()))) {
        const bool restored = ::ftruncate(handle, off_t(old.size())) == 0;
        ::close(handle);
        return fail(restored ? QStringLiteral("não há lugar para o texto novo; o antigo foi mantido")
                             : QStringLiteral("não há lugar para o texto novo, e o antigo não pôde ser reposto"),
                    error);
    }
    qsizetype done = 0;
    const bool written = (!mode || ::fchmod(handle, *mode) == 0) && writeAt(handle, bytes, &done)
                         && ::ftruncate(handle, off_t(bytes.size())) == 0;
    const int writeError = errno;
    if (!written) {
        qsizetype putBack = 0;
        const bool restored = writeAt(handle, old.first(std::min(done, old.size())), &putBack)
                              && ::ftruncate(handle, off_t(old.size())) == 0;
        ::close(handle);
        return fail(restored ? QStringLiteral("não foi possível gravar; o texto antigo foi mantido")
                             : QStringLiteral("não foi possível gravar, e o texto antigo não pôde ser reposto"),
                    writeError);
    }
    const std::optional<FileStamp> stamp = FileStamp::ofOpen(handle);
    if (::close(handle) != 0)
        return fail(QStringLiteral("não foi possível gravar"), errno);
    m_written = stamp;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    m_sync.later(QFile::decodeName(target), false);
#endif
    return true;
}

bool FileReplacement::fail(const QString &what, int error)
{
    m_error = QStringLiteral("%1: %2 (%3)").arg(m_path, what, systemReason(error));
    return false;
}

} // namespace core
