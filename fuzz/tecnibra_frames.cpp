// The Tecnibra controller's stream, its reads separated by 0xFF bytes: the buffer never keeps
// more than its limit, a line taken holds an "I" and a ";", and a card read from it is digits
// whose keys are numbers.
#include "FuzzInput.h"
#include "core/TextHelpers.h"
#include "turnstiles/tecnibra/TecnibraFrames.h"

using namespace turnstiles::tecnibra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LineBuffer buffer;
    for (const QByteArray &arrived : fuzz::bytes(data, size).split('\xff')) {
        const LineBuffer::Taken taken = buffer.add(arrived);
        fuzz::require(buffer.text().size() <= LongestBuffer, "the buffer keeps its limit");
        for (const QString &line : taken.lines) {
            fuzz::require(line.contains(QLatin1Char('I')) && line.contains(QLatin1Char(';')), "a whole line");
            const Reading reading = readLine(line);
            if (reading.kind != Reading::Kind::Card)
                continue;
            fuzz::require(core::isDigitsOnly(reading.card), "a card is digits");
            const QString local = localKey(reading.card);
            fuzz::require(core::isDigitsOnly(local) && local.size() <= 6, "the local key is a number");
            fuzz::require(remoteKey(reading.card).has_value() || reading.card.size() > 18, "a card of 18 digits fits");
        }
    }
    return 0;
}
