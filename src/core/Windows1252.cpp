#include "core/Windows1252.h"

#include <QStringDecoder>
#include <array>

namespace core {

namespace {

// 0x80..0x9F differ from Latin-1; 0 marks the five bytes Windows-1252 leaves undefined.
constexpr std::array<char16_t, 32> highControlRange = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char encodeOne(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    if (u >= 0x80 && u < 0xA0 && highControlRange[u - 0x80] == 0)
        return static_cast<char>(u);  // undefined byte read earlier: written back unchanged
    for (std::size_t i = 0; i < highControlRange.size(); ++i) {
        if (highControlRange[i] != 0 && highControlRange[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QString fromWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80 && b < 0xA0) {
            const char16_t mapped = highControlRange[b - 0x80];
            text.append(QChar(mapped ? mapped : char16_t(b)));
        } else {
            text.append(QChar(char16_t(b)));
        }
    }
    return text;
}

QByteArray toWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(encodeOne(c));
    return bytes;
}

bool looksLikeUtf8(const QByteArray &bytes)
{
    bool nonAscii = false;
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            nonAscii = true;
            break;
        }
    }
    if (!nonAscii)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace core
