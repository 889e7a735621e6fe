// The Henry turnstile's stream: what is left waiting is the stream's end and starts a frame;
// a frame left waiting whose bound passes waits no more; every frame cut re-encodes to a frame
// that cuts whole on its own, as the station's rule makes it; and what an event's number reading
// traces shows no digit of the number.
#include "FuzzInput.h"
#include "turnstiles/TypedNumber.h"
#include "turnstiles/henry/HenryFrames.h"

using namespace turnstiles;

namespace {

QByteArray frameOf(const QByteArray &dataPart)
{
    QByteArray lengthAndData;
    lengthAndData.append(char(dataPart.size() & 0xFF)).append(char(dataPart.size() >> 8)).append(dataPart);
    char check = 0;
    for (const char byte : lengthAndData)
        check ^= byte;
    return henry::Stx + lengthAndData + check + henry::Etx;
}

void requireFramesRead(const henry::Cut &cut)
{
    for (const henry::Frame &frame : cut.frames) {
        const QByteArray &dataPart = frame.dataPart;
        const henry::Cut alone = henry::cutFrames(frameOf(dataPart));
        fuzz::require(alone.frames.size() == 1 && alone.frames[0].dataPart == dataPart
                          && alone.frames[0].mismatch.isEmpty() && alone.rest.isEmpty() && alone.dropped.isEmpty(),
                      "a frame re-encodes whole");
        const henry::Reading reading = henry::readNumber(henry::withoutCarriageReturns(henry::keptText(dataPart)));
        fuzz::require(reading.form == 0 || isNumeric(reading.number), "a number read is numeric");
        for (const QString &trace : reading.traces) {
            const QString shown = trace.mid(trace.indexOf(QLatin1String("NUMERO = ")));
            fuzz::require(!std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.isDigit(); }),
                          "a traced number is masked");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream = fuzz::bytes(data, size);
    const henry::Cut cut = henry::cutFrames(stream);
    fuzz::require(stream.endsWith(cut.rest), "the rest is the stream's end");
    fuzz::require(cut.rest.isEmpty() || cut.rest.startsWith(henry::Stx), "the rest starts a frame");
    requireFramesRead(cut);
    if (!cut.rest.isEmpty()) {
        const henry::Cut waited = henry::cutFrames(cut.rest, henry::Bound::Passed);
        fuzz::require(waited.rest.size() < cut.rest.size() && cut.rest.endsWith(waited.rest),
                      "a frame whose bound passed waits no more");
        requireFramesRead(waited);
    }
    return 0;
}
