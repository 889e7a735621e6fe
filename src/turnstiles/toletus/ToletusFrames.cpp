/*
 * Splits the raw bytes read from the Toletus turnstile into blocks, then turns each block into an
 * event or into trace text. cutBlocks walks the buffer, skips CR and LF, and asks blockLength how
 * long the block at hand is. A zero answer means the block may still grow, so the unread tail is
 * handed back as rest unless the caller says the line has gone quiet. decodeBlock and traceFields
 * each take one such block and share the head tests isHead and holdsTypedNumber.
 */
#include "turnstiles/toletus/ToletusFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "turnstiles/HextoDec.h"

#include <algorithm>
#include <array>

namespace turnstiles::toletus {

namespace {

const QByteArray NotRecognised("\x53\x07\x03", 3);
const QByteArray Identified("\x53\x06\x03", 3);
const QByteArray Nothing("\x53\x04\x03", 3);
const std::array<QByteArray, 3> Heads = {NotRecognised, Identified, Nothing};
constexpr qsizetype FingerprintBytes = 5;

bool isHead(QByteArrayView bytes)
{
    return std::any_of(Heads.cbegin(), Heads.cend(), [&](const QByteArray &head) { return bytes.startsWith(head); });
}

// Fewer bytes than a head, all of them its first ones.
bool mayBeHead(QByteArrayView bytes)
{
    // The size test leaves a complete head to isHead; an empty view would match every head, but
    // the callers here only pass non-empty ones.
    return bytes.size() < 3
           && std::any_of(Heads.cbegin(), Heads.cend(), [&](const QByteArray &head) { return head.startsWith(bytes); });
}

bool holdsTypedNumber(QByteArrayView bytes)
{
    return bytes.startsWith('S') && !isHead(bytes);
}

// Where the next head starts, at `from` or after it, or the start of one the bytes end with;
// -1 when none does.
qsizetype nextHead(QByteArrayView bytes, qsizetype from)
{
    for (qsizetype at = from; at < bytes.size(); ++at) {
        const QByteArrayView rest = bytes.sliced(at);
        // A partial head at the very end also counts, so the block stops before bytes that may
        // become a head once more arrive.
        if (isHead(rest) || mayBeHead(rest))
            return at;
    }
    return -1;
}

// The length of the block that starts the bytes; 0 while it may go on in bytes still to come.
qsizetype blockLength(QByteArrayView bytes)
{
    // Example: 53 06 03 2C gives 0 and waits; one more byte gives 5, and any bytes after the fifth
    // start a new block.
    if (bytes.startsWith(Identified))
        return bytes.size() >= FingerprintBytes ? FingerprintBytes : 0;
    if (mayBeHead(bytes))
        return 0;
    // Scanning from 1 skips the head this block itself starts with.
    const qsizetype head = nextHead(bytes, 1);
    if (holdsTypedNumber(bytes)) {
        // Example: "S12,3\r" then more bytes gives cr = 5 and a length of 6, CR included; a head
        // met before any CR ends the number there instead.
        const qsizetype cr = bytes.indexOf('\r');
        if (cr >= 0 && (head < 0 || cr < head))
            return cr + 1;
        // With no CR and no later head, head is -1 and max turns it into 0, so the number waits
        // for its CR.
        return std::max<qsizetype>(head, 0);
    }
    // Other bytes, including a block led by the not-recognised or nothing head, run to the next
    // head or take everything left.
    return head < 0 ? bytes.size() : head;
}

QString twoHexDigits(quint8 byte)
{
    // Base 16, width 2, padded with '0' and in lowercase: 5 gives "05", 44 gives "2c".
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

Cut cutBlocks(const QByteArray &bytes, bool quiet)
{
    Cut cut;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.at(at) == '\r' || bytes.at(at) == '\n') {
            ++at;
            continue;
        }
        const QByteArrayView rest = QByteArrayView(bytes).sliced(at);
        qsizetype length = blockLength(rest);
        // Not quiet: the unfinished block and everything after it wait in rest for the next read,
        // and cutting stops.
        if (length == 0 && !quiet) {
            cut.rest = bytes.sliced(at);
            break;
        }
        // Quiet: the block is taken as it stands, up to the end of the bytes.
        if (length == 0)
            length = rest.size();
        cut.blocks.append(bytes.sliced(at, length));
        at += length;
    }
    return cut;
}

std::optional<Event> decodeBlock(const QByteArray &block)
{
    if (block.size() < MinBlockBytes)
        return std::nullopt;
    if (block.startsWith(NotRecognised))
        return Event{Event::Kind::FingerprintNotRecognised, 0, {}};
    if (block.startsWith(Identified)) {
        const quint8 low = quint8(block.at(3));
        // Example: bytes 2C 01 after the head give low 2C, high 01 and the text "012c" for
        // HextoDec.
        const quint8 high = block.size() > 4 ? quint8(block.at(4)) : 0;
        return Event{Event::Kind::Fingerprint, HextoDec(twoHexDigits(high) + twoHexDigits(low)), {}};
    }
    if (!holdsTypedNumber(block))
        return std::nullopt;
    return Event{Event::Kind::TypedNumber, 0, core::SomenteNumeros(core::fromWindows1252(block))};
}

QStringList traceFields(const QByteArray &block)
{
    // As in the header's example, each byte gives one field, so field i is byte i and the extra
    // zero gives the last field.
    QStringList fields = core::BytesParaHex(block + '\0').split(QLatin1Char(' '));
    if (!holdsTypedNumber(block))
        return fields;
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (block.at(i) >= '0' && block.at(i) <= '9')
            fields[i] = QStringLiteral("**");
    }
    return fields;
}

} // namespace turnstiles::toletus
