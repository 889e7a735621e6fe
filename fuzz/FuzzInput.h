#pragma once

#include "core/Windows1252.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// A store harness's run: a read, or a write of some kind, with the other value compared around
// it picked by the input's last bytes; the rest is the file.
struct StoreRun
{
    enum class Write { RewriteKey, AddKey, AddSection, kMaxValue = AddSection };

    StoreRun(const uint8_t *data, size_t size)
    {
        FuzzedDataProvider input(data, size);
        writes = input.ConsumeBool();
        kind = input.ConsumeEnum<Write>();
        pick = input.ConsumeIntegral<uint8_t>();
        const std::vector<char> rest = input.ConsumeRemainingBytes<char>();
        file = QByteArray(rest.data(), qsizetype(rest.size()));
    }

    bool writes;
    Write kind;
    uint8_t pick;
    QByteArray file;
};

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A broken promise is a crash, so libFuzzer keeps the input.
inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// One folder for the whole run: files written per input go there. In memory where the system
// has such a folder, so that the stores' flush to disk does not time the disk.
inline const QTemporaryDir &scratch()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/station-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/station-fuzz-XXXXXX"));
    return dir;
}

// The bytes as the file of that name in the scratch folder; its path. Plain system calls: on
// the stores' small files a QFile costs about as much as the store's own reading.
inline QString scratchFile(const QString &name, const QByteArray &bytes)
{
    const QString path = scratch().filePath(name);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    require(fd >= 0 && ::close(fd) == 0 && written, "scratch file written");
    return path;
}

inline void removeFile(const QString &path)
{
    require(::unlink(QFile::encodeName(path).constData()) == 0, "scratch file removed");
}

// The stores tell a file's encoding from its bytes: a Windows-1252 file whose only bytes that
// are no UTF-8 stood on the line a write replaced reads as UTF-8 afterwards, and its other
// non-ASCII text reads differently. Whether the file at path reads as the bytes before did.
inline bool keepsEncoding(const QByteArray &before, const QString &path)
{
    using core::EncodedText;
    const auto encoding = [](const QByteArray &bytes) {
        return EncodedText::decode(bytes, EncodedText::Encoding::Utf8).encoding;
    };
    if (encoding(before) == EncodedText::Encoding::Utf8)
        return true; // ASCII and UTF-8 stay so when text is written
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && encoding(file.readAll()) == EncodedText::Encoding::Windows1252;
}

// A promise about a store's file after a write of text: it holds, or the write changed the
// encoding the file reads in.
inline void requireAfterWrite(bool holds, const char *what, const QByteArray &before, const QString &path)
{
    require(holds || !keepsEncoding(before, path), what);
}

} // namespace fuzz
