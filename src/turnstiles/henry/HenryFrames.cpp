#include "turnstiles/henry/HenryFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "handoff/DigitMask.h"
#include "handoff/HexToBytes.h"
#include "turnstiles/TypedNumber.h"

#include <optional>

namespace turnstiles::henry {

namespace {

constexpr qsizetype HeaderBytes = 3;  // STX and the length
constexpr qsizetype TrailerBytes = 2; // check byte and ETX

const QString ShortMarker = QStringLiteral("+REON+00+0]");
const QString LongMarker = QStringLiteral("+REON+000+0]");
const QString OffMarker = QStringLiteral("+REOFF+000+0]");
const QString Incomplete = QStringLiteral("quadro incompleto");

qsizetype lengthAt(const QByteArray &bytes, qsizetype at)
{
    return quint8(bytes.at(at + 1)) | (quint8(bytes.at(at + 2)) << 8);
}

// A frame starts at `at` and has come whole: within the bound, closed by its 0x03.
bool wholeFrameAt(const QByteArray &bytes, qsizetype at)
{
    if (bytes.size() - at < HeaderBytes)
        return false;
    const qsizetype size = HeaderBytes + lengthAt(bytes, at) + TrailerBytes;
    return size <= MaxFrameBytes && at + size <= bytes.size() && bytes.at(at + size - 1) == Etx;
}

char check(const QByteArray &lengthAndData)
{
    char sum = 0;
    for (const char byte : lengthAndData)
        sum ^= byte;
    return sum;
}

QString trace(const QString &label, const QString &number)
{
    return label + QStringLiteral(" NUMERO = ") + handoff::maskDigits(number);
}

// The text after the first occurrence of marker; nothing when it does not occur.
std::optional<QString> after(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    return text.mid(at + marker.size());
}

} // namespace

QByteArray releaseFrame(const QString &configuredCommand)
{
    const QString command = configuredCommand.trimmed();
    return handoff::HexToBytes(command.isEmpty() ? DefaultReleaseFrame : command);
}

QByteArray denyFrame()
{
    return handoff::HexToBytes(DenyFrame);
}

Cut cutFrames(const QByteArray &bytes, Bound firstFramesBound)
{
    Cut cut;
    qsizetype at = 0;
    // The frame at the start waited its bound in vain: it waits no more.
    const auto waitedInVain = [&] { return firstFramesBound == Bound::Passed && at == 0; };
    // Drops the bytes from `at` up to `end`. Only their count is told: they may hold a PIN.
    const auto dropTo = [&](qsizetype end, const QString &why) {
        cut.dropped.append(why + QStringLiteral(" (%1 bytes)").arg(end - at));
        at = end;
    };
    const auto nextStx = [&] {
        const qsizetype next = bytes.indexOf(Stx, at + 1);
        return next < 0 ? bytes.size() : next;
    };
    // Takes the frame at `at` with `length` data bytes, its check byte after them and the 0x03,
    // when there is one, after that.
    const auto takeFrame = [&](qsizetype length, const QString &mismatch) {
        QStringList mismatches;
        if (!mismatch.isEmpty())
            mismatches.append(mismatch);
        const QByteArray lengthAndData = bytes.mid(at + 1, 2 + length);
        const qsizetype checkAt = at + HeaderBytes + length;
        if (bytes.at(checkAt) != check(lengthAndData))
            mismatches.append(QStringLiteral("byte de verificação diferente do calculado"));
        at = checkAt + 1;
        if (at < bytes.size() && bytes.at(at) == Etx)
            ++at;
        else
            mismatches.append(QStringLiteral("sem 0x03 no fim"));
        cut.frames.append({lengthAndData.mid(2), mismatches.join(QStringLiteral(", "))});
    };
    while (at < bytes.size()) {
        if (bytes.at(at) == Etx) {
            ++at; // the end of a frame taken before it came
            continue;
        }
        if (bytes.at(at) != Stx) {
            dropTo(nextStx(), QStringLiteral("bytes fora de um quadro"));
            continue;
        }
        if (bytes.size() - at < HeaderBytes) {
            if (waitedInVain())
                dropTo(bytes.size(), Incomplete);
            else
                cut.rest = bytes.mid(at);
            break;
        }
        const qsizetype length = lengthAt(bytes, at);
        const bool lengthFits = HeaderBytes + length + TrailerBytes <= MaxFrameBytes;
        const qsizetype checkAt = at + HeaderBytes + length;
        const qsizetype endAt = checkAt + 1; // where the length puts the 0x03
        // A length one more than the data: the frame's own 0x03 stands where its check byte
        // belongs, and is not the check byte its length would make.
        const bool closedAtCheck = lengthFits && length > 0 && checkAt < bytes.size() && bytes.at(checkAt) == Etx
                                   && check(bytes.mid(at + 1, 2 + length)) != Etx;
        // The next frame's 0x02 where the 0x03 belongs: the frame ends as its length says.
        const bool endsByLength = lengthFits && endAt < bytes.size()
                                  && (bytes.at(endAt) == Etx || (bytes.at(endAt) == Stx && !closedAtCheck));
        if (endsByLength) {
            takeFrame(length, {});
            continue;
        }
        // Otherwise the length may mislead: the frame runs to its own 0x03, after one check byte.
        const qsizetype etx = bytes.indexOf(Etx, at + HeaderBytes + 1);
        // A header whose frame has not come whole gives way to a whole frame that starts before
        // its 0x03: the header was cut short or false.
        const qsizetype reach = etx >= 0 ? etx : checkAt;
        qsizetype inner = bytes.indexOf(Stx, at + 1);
        while (inner >= 0 && inner <= reach && !wholeFrameAt(bytes, inner))
            inner = bytes.indexOf(Stx, inner + 1);
        if (inner >= 0 && inner <= reach) {
            dropTo(inner, QStringLiteral("cabeçalho sem quadro"));
            continue;
        }
        // Still arriving as its length says, unless its own 0x03 already came before or in
        // place of its check byte.
        const bool arrivingByLength =
            lengthFits && endAt >= bytes.size() && (etx < 0 || (etx >= checkAt && !closedAtCheck));
        const bool withinBound = etx >= 0 && etx - at + 1 <= MaxFrameBytes;
        const bool waiting = arrivingByLength || (!withinBound && bytes.size() - at < MaxFrameBytes);
        // One that waited in vain is read up to its own 0x03, or dropped without one.
        if (waiting && !waitedInVain()) {
            cut.rest = bytes.mid(at);
            break;
        }
        if (!withinBound) {
            dropTo(nextStx(), waiting ? Incomplete : QStringLiteral("quadro sem 0x03 em %1 bytes").arg(MaxFrameBytes));
            continue;
        }
        takeFrame(etx - at - HeaderBytes - 1, QStringLiteral("comprimento diferente do recebido"));
    }
    return cut;
}

QString keptText(const QByteArray &dataPart)
{
    return core::fromWindows1252(dataPart.mid(1));
}

QString withoutCarriageReturns(QString keptText)
{
    keptText.remove(QStringLiteral("\r\n"));
    keptText.remove(QLatin1Char('\r'));
    return keptText;
}

Reading readNumber(const QString &text)
{
    Reading reading;
    const auto found = [&](int form, const QString &number) {
        reading.form = form;
        reading.number = number;
        return reading;
    };
    if (const auto afterShort = after(text, ShortMarker)) {
        QString number = afterShort->left(5);
        while (number.size() > 1 && !number.back().isDigit())
            number.chop(1);
        reading.traces.append(trace(QStringLiteral("(POS 1)"), number));
        if (isNumeric(number))
            return found(1, number);
    }
    const auto afterLong = after(text, LongMarker);
    if (afterLong) {
        const qsizetype bracket = afterLong->indexOf(QLatin1Char(']'));
        const QString number = bracket < 0 ? QString() : core::SomenteNumeros(afterLong->left(bracket + 1));
        reading.traces.append(trace(QStringLiteral("(POS 2)"), number));
        if (isNumeric(number))
            return found(2, number);
    }
    if (text.contains(OffMarker)) {
        const QString places = text.mid(28, 6);
        if (isNumeric(places)) {
            const QString number = QString::number(wholeNumber(places)).rightJustified(6, QLatin1Char('0'));
            reading.traces.append(trace(QStringLiteral("(POS 3)"), number));
            return found(3, number);
        }
    }
    if (afterLong) {
        const QString number = afterLong->left(20);
        if (isNumeric(number)) {
            reading.traces.append(trace(QStringLiteral("(POS 3)"), number));
            return found(4, number);
        }
    }
    return reading;
}

} // namespace turnstiles::henry
