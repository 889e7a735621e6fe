#include "core/Windows1252.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// 0x80..0x9F differ from Latin-1; 0 marks the five bytes Windows-1252 leaves undefined.
constexpr std::array<char16_t, 32> highControlRange = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char encodeOne(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    if (u >= 0x80 && u < 0xA0 && highControlRange[u - 0x80] == 0)
        return static_cast<char>(u); // undefined byte read earlier: written back unchanged
    for (std::size_t i = 0; i < highControlRange.size(); ++i) {
        if (highControlRange[i] != 0 && highControlRange[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

bool isPlainAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end is an error, not bytes kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const char16_t mapped = b >= 0x80 && b < 0xA0 ? highControlRange[b - 0x80] : 0;
        *out++ = QChar(mapped ? mapped : char16_t(b));
    }
    return text;
}

QByteArray toWindows1252(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), bytes.begin(), encodeOne);
    return bytes;
}

EncodedText EncodedText::decode(QByteArray bytes, Encoding plainEncoding)
{
    EncodedText decoded;
    decoded.byteOrderMark = bytes.startsWith(Utf8ByteOrderMark);
    if (decoded.byteOrderMark)
        bytes.remove(0, Utf8ByteOrderMark.size());
    // A mark in front of bytes that are no UTF-8 is kept, and the bytes read as Windows-1252.
    decoded.encoding = isPlainAscii(bytes)  ? (decoded.byteOrderMark ? Encoding::Utf8 : plainEncoding)
                       : isValidUtf8(bytes) ? Encoding::Utf8
                                            : Encoding::Windows1252;
    // A second mark is text of the file: kept as U+FEFF and written back.
    decoded.text = decoded.encoding == Encoding::Utf8
                       ? QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom)(bytes)
                       : fromWindows1252(bytes);
    return decoded;
}

// Plain system calls: a QFile asks for the file's status three more times, and the stores
// read their files on every change (the settings area on every look-up).
std::optional<EncodedText> EncodedText::read(const QString &path, Encoding plainEncoding)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char chunk[16384];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        // A file larger than a chunk is sized once: growing its bytes chunk by chunk copies
        // them over and over. Most files here fit one chunk and need no status read.
        struct stat info;
        if (bytes.isEmpty() && got == ssize_t(sizeof chunk) && ::fstat(fd, &info) == 0)
            bytes.reserve(qsizetype(info.st_size));
        bytes.append(chunk, got);
    }
    ::close(fd);
    if (got != 0)
        return std::nullopt;
    return decode(std::move(bytes), plainEncoding);
}

QByteArray EncodedText::encode() const
{
    const QByteArray body = encoding == Encoding::Windows1252 ? toWindows1252(text) : text.toUtf8();
    return byteOrderMark ? Utf8ByteOrderMark + body : body;
}

} // namespace core
