/*
 * Builds the station's command frames for the SystemTech terminal and reads the terminal's byte
 * stream back. cutFrame takes the front of a receive buffer and reports whether it holds a whole
 * frame, CR/LF separators, stray bytes or an oversized head, sizing a frame by the little-endian
 * data length in its header. interpret turns one whole frame into an Incoming: first it looks for
 * a PIN probe anywhere in the bytes, then it goes by the command byte. trace renders a frame for
 * the log, masking PIN digits within the range that interpret recorded. Every outgoing frame is
 * assembled by frame().
 */
#include "turnstiles/systemtech/SystemTechFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"

#include <QList>
#include <QStringList>
#include <algorithm>

namespace turnstiles::systemtech {

namespace {

constexpr quint8 StartOfFrame = 0x7B;
constexpr quint8 EndOfHeader = 0x7D;
constexpr quint8 EndOfData = 0x7E;
constexpr quint8 EndOfFrame = 0x03;
constexpr int DeviceNumber = 1;
// Offsets of the header's 4-byte fields: command 5..8, parameter 9..12, data length 17..20. Bytes
// 13..16 and 21..24 stay zero, the check sits at 25 and the end of header at 26.
constexpr int CommandAt = 5;
constexpr int ParameterAt = 9;
constexpr int LengthAt = 17;
constexpr int HeaderCheckAt = 25;
constexpr int TrailerSize = 6; // the data check, 0x7E and 0x03

// The identifiers' places in a frame, and the frame sizes that hold them.
constexpr int FingerprintAt = 31;
constexpr int FingerprintSize = 6;
// Each frame size must reach past its identifier: 31 + 6 = 37 for a fingerprint and 27 + 10 = 37
// for a tag. A PIN frame needs 49 bytes, more than its 37 + 6.
constexpr int FingerprintFrame = 37;
constexpr int PinAt = 37;
constexpr int PinSize = 6;
constexpr int PinFrame = 49;
constexpr int TagAt = 27;
constexpr int TagSize = 10;
constexpr int TagFrame = 37;
// ProbeSize counts the two mark bytes too, so at most 8 bytes after the mark are treated as the
// PIN.
const QByteArray ProbeMark("\xA9\x7D", 2);
constexpr int ProbeSize = 10;

// Reads the byte as unsigned, so bytes above 0x7F sum and compare as 128..255 rather than as
// negative chars.
quint8 byteAt(const QByteArray &bytes, qsizetype at)
{
    return static_cast<quint8>(bytes.at(at));
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// Lowest byte first into four positions that must already exist. For example, command 0x8C at
// CommandAt gives 8C 00 00 00 at bytes 5..8.
void putLittleEndian(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Folds from byte at+3 down to at. For example, bytes 17..20 = 50 00 00 00 read as length 80.
quint32 littleEndian(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | byteAt(bytes, at + i);
    return value;
}

quint32 bigEndian(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | byteAt(bytes, at + i);
    return value;
}

// The low byte of the sum of bytes 1..24, which leaves out the start mark, the check itself and
// the end of header. For HabilitaDigital that is 1 (device) + 0x1A + 1 (parameter) = 0x1C.
quint8 headerCheck(const QByteArray &header)
{
    unsigned sum = 0;
    for (int i = 1; i < HeaderCheckAt; ++i)
        sum += byteAt(header, i);
    return quint8(sum & 0xFF);
}

// Unsigned 32-bit sum, so it wraps modulo 2^32 rather than overflowing.
quint32 dataSum(const QByteArray &bytes, qsizetype at, qsizetype length)
{
    quint32 sum = 0;
    for (qsizetype i = at; i < at + length; ++i)
        sum += byteAt(bytes, i);
    return sum;
}

// A frame without data is only the 27-byte header. With data, the data follows, then its 32-bit
// sum, then 0x7E and 0x03, so an 80-byte display payload gives 27 + 80 + 6 = 113 bytes.
QByteArray frame(quint8 command, quint32 parameter, const QByteArray &data = {})
{
    QByteArray bytes(HeaderSize, '\0');
    bytes[0] = char(StartOfFrame);
    putLittleEndian(bytes, 1, DeviceNumber);
    putLittleEndian(bytes, CommandAt, command);
    putLittleEndian(bytes, ParameterAt, parameter);
    putLittleEndian(bytes, LengthAt, quint32(data.size()));
    bytes[HeaderCheckAt] = char(headerCheck(bytes));
    bytes[HeaderSize - 1] = char(EndOfHeader);
    if (data.isEmpty())
        return bytes;
    const quint32 sum = dataSum(data, 0, data.size());
    bytes += data;
    // The data sum goes out high byte first, unlike the little-endian header fields; cutFrame
    // reads it back with bigEndian.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((sum >> shift) & 0xFF);
    bytes += char(EndOfData);
    bytes += char(EndOfFrame);
    return bytes;
}

// Cut before the accents go, and again after upper case, which can lengthen a text ("ß").
QByteArray displayLine(const QString &line)
{
    const QString plain = core::RemoverAcentos(line.left(LineWidth)).left(LineWidth);
    // Padding happens before conversion, so each of the four lines fills exactly LineWidth
    // characters of the data.
    return core::toWindows1252(plain.leftJustified(LineWidth, QLatin1Char(' ')));
}

QByteArray displayData(const DisplayLines &lines)
{
    QByteArray data;
    for (const QString &line : lines)
        data += displayLine(line);
    return data;
}

QString textOf(const QByteArray &bytes, qsizetype at, qsizetype length)
{
    return core::fromWindows1252(bytes.mid(at, length));
}

// Only called on digit-only text: "000042" gives "42" and "000000" gives "0".
QString withoutLeadingZeros(const QString &digits)
{
    return QString::number(digits.toULongLong());
}

// From the stream's start up to the next 0x7B after it.
qsizetype upToNextFrame(const QByteArray &stream)
{
    // The search starts at 1 so that a 0x7B at the front does not count. With no later 0x7B, the
    // whole stream is skipped.
    const qsizetype next = stream.indexOf(char(StartOfFrame), 1);
    return next < 0 ? stream.size() : next;
}

// A frame too short to reach the identifier yields FingerprintShort. Non-digits are kept as read,
// so the driver can show them.
Incoming fingerprint(const QByteArray &bytes)
{
    if (bytes.size() < FingerprintFrame)
        return {Incoming::Kind::FingerprintShort, FingerprintIdentified, {}};
    const QString identifier = textOf(bytes, FingerprintAt, FingerprintSize);
    if (!core::isDigitsOnly(identifier))
        return {Incoming::Kind::FingerprintUnreadable, FingerprintIdentified, identifier};
    return {Incoming::Kind::Fingerprint, FingerprintIdentified, withoutLeadingZeros(identifier)};
}

Incoming pin(const QByteArray &bytes, quint8 command)
{
    if (bytes.size() < PinFrame)
        return {Incoming::Kind::Dropped, command, {}};
    const QString typed = textOf(bytes, PinAt, PinSize);
    // The command is kept because two commands carry PINs. The secret range 37..42 lets trace mask
    // the PIN; non-numeric input is kept exactly as typed.
    return {Incoming::Kind::Pin, command, core::isDigitsOnly(typed) ? withoutLeadingZeros(typed) : typed, PinAt,
            PinSize};
}

Incoming tag(const QByteArray &bytes)
{
    if (bytes.size() < TagFrame)
        return {Incoming::Kind::Dropped, TagRead, {}};
    return {Incoming::Kind::Tag, TagRead, textOf(bytes, TagAt, TagSize)};
}

} // namespace

QByteArray HabilitaDigital()
{
    return frame(FingerprintReading, 1);
}

QByteArray DesabilitaDigital()
{
    return frame(FingerprintReading, 0);
}

QByteArray HabilitaModoMaster()
{
    return frame(MasterModeOn, 0);
}

QByteArray DesabilitaModoMaster()
{
    return frame(MasterModeOff, 0);
}

QByteArray EnviaLiberacao(const DisplayLines &lines)
{
    return frame(Release, 3, displayData(lines));
}

QByteArray EnviaNegacao(const DisplayLines &lines)
{
    return frame(Deny, 1, displayData(lines));
}

QByteArray CadastraDigital(const QString &code)
{
    // "123" becomes "0000000123" followed by 0x00 (11 data bytes); "ABCDEFGHIJKL" is cut to
    // "ABCDEFGHIJ".
    return frame(Enrol, 0, core::toWindows1252(code.left(10).rightJustified(10, QLatin1Char('0'))) + '\0');
}

Cut cutFrame(const QByteArray &stream)
{
    if (stream.isEmpty())
        return {};
    qsizetype separators = 0;
    // A run of CR and LF of any length is skipped as a single Separator cut.
    while (separators < stream.size() && (stream.at(separators) == '\r' || stream.at(separators) == '\n'))
        ++separators;
    if (separators > 0)
        return {Cut::Kind::Separator, separators, {}};
    if (byteAt(stream, 0) != StartOfFrame)
        return {Cut::Kind::Stray, upToNextFrame(stream), {}};
    if (stream.size() < HeaderSize)
        return {};
    const quint32 length = littleEndian(stream, LengthAt);
    // The bound is checked before waiting for the data, so a garbled length such as 0xFFFFFFFF
    // skips ahead to the next 0x7B instead of holding the buffer for bytes that never come.
    if (length > MaxDataLength)
        return {Cut::Kind::Oversized, upToNextFrame(stream),
                QStringLiteral("tamanho de dados %1 acima de %2").arg(length).arg(MaxDataLength)};
    // For example, length 80 gives 27 + 80 + 6 = 113 bytes, and length 0 gives just the 27-byte
    // header.
    const qsizetype size = length == 0 ? HeaderSize : HeaderSize + qsizetype(length) + TrailerSize;
    if (stream.size() < size)
        return {};
    QStringList differs;
    if (byteAt(stream, HeaderCheckAt) != headerCheck(stream))
        differs << QStringLiteral("verificação do cabeçalho");
    if (byteAt(stream, HeaderSize - 1) != EndOfHeader)
        differs << QStringLiteral("fim do cabeçalho");
    if (length > 0) {
        // Within a frame with data, the sum sits at checkAt..checkAt+3, 0x7E at checkAt+4 and 0x03
        // at checkAt+5.
        const qsizetype checkAt = HeaderSize + length;
        if (bigEndian(stream, checkAt) != dataSum(stream, HeaderSize, length))
            differs << QStringLiteral("verificação dos dados");
        if (byteAt(stream, checkAt + 4) != EndOfData || byteAt(stream, checkAt + 5) != EndOfFrame)
            differs << QStringLiteral("bytes finais");
    }
    // Always a Frame once the bytes are all there. reason is empty when every check matches,
    // otherwise it lists the parts that differ.
    return {Cut::Kind::Frame, size, differs.join(QStringLiteral(", "))};
}

std::optional<Incoming> probe(const QByteArray &bytes)
{
    const qsizetype mark = bytes.indexOf(ProbeMark);
    if (mark < 0)
        return std::nullopt;
    // The ten bytes from the mark are taken, fewer if the frame ends sooner, and passed through
    // core::SomenteNumeros.
    const QString digits = core::SomenteNumeros(textOf(bytes, mark, ProbeSize));
    if (!core::isDigitsOnly(digits))
        return std::nullopt;
    // A mark near the end is followed by fewer bytes than a probe holds.
    const qsizetype secretAt = mark + ProbeMark.size();
    // The command is read only when the bytes reach CommandAt; otherwise it is 0.
    const quint8 command = bytes.size() > CommandAt ? byteAt(bytes, CommandAt) : 0;
    // The masked range starts after the mark and is clipped to the end of the bytes. A mark at 40
    // in a 45-byte frame gives secretAt 42 and length min(8, 3) = 3.
    return Incoming{Incoming::Kind::PinProbe, command, digits, secretAt,
                    std::min<qsizetype>(ProbeSize - ProbeMark.size(), bytes.size() - secretAt)};
}

Incoming interpret(const QByteArray &bytes)
{
    // A probe takes precedence over every command byte.
    if (const std::optional<Incoming> pin = probe(bytes))
        return *pin;
    // Only the lowest byte of the command field is read. Frames from cutFrame hold at least 27
    // bytes, so the byte is always there.
    const quint8 command = byteAt(bytes, CommandAt);
    switch (command) {
    case FingerprintReading:
        return {Incoming::Kind::FingerprintReading, command, {}};
    case FingerprintIdentified:
        return fingerprint(bytes);
    case MasterModeOff:
        return {Incoming::Kind::MasterModeOff, command, {}};
    case MasterModeOn:
        return {Incoming::Kind::MasterModeOn, command, {}};
    case PinTyped:
    case PinTypedToo:
        return pin(bytes, command);
    case TagRead:
        return tag(bytes);
    case Release:
        return {Incoming::Kind::ReleaseAcknowledged, command, {}};
    case Deny:
        return {Incoming::Kind::DenyAcknowledged, command, {}};
    case Enrol:
        return {Incoming::Kind::EnrolmentFinished, command, {}};
    default:
        return {Incoming::Kind::Unknown, command, {}};
    }
}

Trace trace(const QByteArray &bytes, const Incoming &incoming)
{
    QByteArray shown = bytes;
    QList<bool> hidden(bytes.size(), false);
    // With secretLength 0 the range is empty and nothing is hidden.
    const qsizetype end = std::min(incoming.secretAt + incoming.secretLength, bytes.size());
    int digitsLeft = 0;
    for (qsizetype i = incoming.secretAt; i < end; ++i)
        digitsLeft += isDigit(bytes.at(i)) ? 1 : 0;
    // Masks from the left while more than two digits remain, so "123456" shows as "****56" and a
    // range with two or fewer digits shows in full. Non-digit bytes inside the range are left as
    // they are.
    for (qsizetype i = incoming.secretAt; i < end && digitsLeft > 2; ++i) {
        if (!isDigit(bytes.at(i)))
            continue;
        shown[i] = '*';
        hidden[i] = true;
        --digitsLeft;
    }
    Trace lines{core::fromWindows1252(shown), {}};
    for (qsizetype i = 0; i < bytes.size(); ++i)
        lines.dump +=
            hidden[i] ? QStringLiteral("(*)") : QStringLiteral("(%1)").arg(uint(byteAt(bytes, i)), 0, 16).toUpper();
    return lines;
}

} // namespace turnstiles::systemtech
