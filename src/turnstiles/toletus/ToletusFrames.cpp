#include "turnstiles/toletus/ToletusFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "turnstiles/HextoDec.h"

namespace turnstiles::toletus {

namespace {

const QByteArray NotRecognised("\x53\x07\x03", 3);
const QByteArray Identified("\x53\x06\x03", 3);
const QByteArray Nothing("\x53\x04\x03", 3);

bool holdsTypedNumbers(const QByteArray &bytes)
{
    return bytes.startsWith('S') && !bytes.startsWith(NotRecognised) && !bytes.startsWith(Identified)
           && !bytes.startsWith(Nothing);
}

QString twoHexDigits(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

QList<Event> decodeBlock(const QByteArray &block)
{
    if (block.size() < MinBlockBytes)
        return {};
    if (block.startsWith(NotRecognised))
        return {{Event::Kind::FingerprintNotRecognised, 0, {}}};
    if (block.startsWith(Identified)) {
        const quint8 low = quint8(block.at(3));
        const quint8 high = block.size() > 4 ? quint8(block.at(4)) : 0;
        return {{Event::Kind::Fingerprint, HextoDec(twoHexDigits(high) + twoHexDigits(low)), {}}};
    }
    if (!holdsTypedNumbers(block))
        return {};
    QList<Event> events;
    for (QByteArray frame : block.split('\r')) {
        while (frame.startsWith('\n'))
            frame.remove(0, 1);
        if (holdsTypedNumbers(frame))
            events.append({Event::Kind::TypedNumber, 0, core::SomenteNumeros(core::fromWindows1252(frame))});
    }
    return events;
}

QStringList traceFields(const QByteArray &block)
{
    QStringList fields = core::BytesParaHex(block + '\0').split(QLatin1Char(' '));
    if (!holdsTypedNumbers(block))
        return fields;
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (block.at(i) >= '0' && block.at(i) <= '9')
            fields[i] = QStringLiteral("**");
    }
    return fields;
}

} // namespace turnstiles::toletus
