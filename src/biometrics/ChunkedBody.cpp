/*
 * Parses an HTTP chunked body incrementally: each read gets the whole stream so far, rescans from
 * the saved offset, appends each complete chunk's data and moves on, and stops with Incomplete at
 * the first line or chunk not fully arrived. After the zero-size chunk it switches to trailer mode
 * for good and skips lines until a blank one.
 */
#include "biometrics/ChunkedBody.h"

#include <algorithm>
#include <optional>

namespace biometrics {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A chunk's size line: hexadecimal digits, then any extension after ";". A size past the limit
// reads as one byte past it.
std::optional<qsizetype> chunkSize(QByteArrayView line, qsizetype limit)
{
    if (const qsizetype extension = line.indexOf(';'); extension >= 0)
        line.truncate(extension);
    line = line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    qsizetype size = 0;
    for (const char c : line) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Clamping at limit + 1 keeps a long digit string from overflowing; e.g. with limit 100,
        // "FFFFFFFF" becomes 101, which then gives TooLarge.
        size = std::min(size * 16 + digit, limit + 1);
    }
    return size;
}

} // namespace

ChunkedBody::Status ChunkedBody::read(QByteArrayView bytes, qsizetype limit)
{
    // Bytes at or past the limit are hidden from the parser; if it still wants more while such
    // bytes did arrive, the body cannot fit, so TooLarge replaces Incomplete.
    const QByteArrayView stream = bytes.first(std::min(bytes.size(), limit));
    const Status status = m_trailer ? readTrailer(stream) : readChunks(stream, limit);
    if (status == Status::Incomplete && bytes.size() > limit)
        return Status::TooLarge;
    return status;
}

ChunkedBody::Status ChunkedBody::readChunks(QByteArrayView stream, qsizetype limit)
{
    for (;;) {
        const qsizetype lineEnd = stream.indexOf('\n', m_at);
        if (lineEnd < 0)
            return Status::Incomplete;
        const std::optional<qsizetype> size = chunkSize(stream.sliced(m_at, lineEnd - m_at), limit);
        if (!size)
            return malformed(QStringLiteral("tamanho de bloco inválido"));
        if (*size == 0) {
            m_at = lineEnd + 1;
            m_trailer = true;
            return readTrailer(stream);
        }
        const qsizetype dataStart = lineEnd + 1;
        const qsizetype dataEnd = dataStart + *size;
        if (dataEnd > limit)
            return Status::TooLarge;
        // The data ends with a line break, LF or CR LF.
        const QByteArrayView rest = stream.sliced(std::min(dataEnd, stream.size()));
        const qsizetype lineBreak = rest.startsWith('\n') ? 1 : rest.startsWith("\r\n") ? 2 : 0;
        // Nothing after the data yet, or only a CR, means the break may still be on its way; any
        // other byte there is malformed.
        if (lineBreak == 0 && (rest.isEmpty() || rest == "\r"))
            return Status::Incomplete;
        if (lineBreak == 0)
            return malformed(QStringLiteral("bloco sem quebra de linha no fim"));
        // Data is appended only once its line break has arrived, so a later read never appends the
        // same chunk twice.
        m_data += stream.sliced(dataStart, *size);
        m_at = dataEnd + lineBreak;
    }
}

ChunkedBody::Status ChunkedBody::readTrailer(QByteArrayView stream)
{
    for (;;) {
        const qsizetype lineEnd = stream.indexOf('\n', m_at);
        if (lineEnd < 0)
            return Status::Incomplete;
        // Trailer fields are not kept; a line of only spaces or a CR counts as the blank end.
        const bool blank = stream.sliced(m_at, lineEnd - m_at).trimmed().isEmpty();
        m_at = lineEnd + 1;
        if (blank)
            return Status::Complete;
    }
}

ChunkedBody::Status ChunkedBody::malformed(const QString &refusal)
{
    m_refusal = refusal;
    return Status::Malformed;
}

} // namespace biometrics
