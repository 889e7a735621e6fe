// Hex texts of the settings and the turnstiles: bytes from a hex text give the same text
// back, and a number either fits or is refused with overflow_error.
#include "FuzzInput.h"
#include "core/Windows1252.h"
#include "handoff/HexToBytes.h"
#include "turnstiles/HextoDec.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = core::fromWindows1252(input);
    const QByteArray decoded = handoff::HexToBytes(text);
    fuzz::require(decoded.size() <= text.size(), "no more bytes than characters");
    fuzz::require(handoff::HexToBytes(QString::fromLatin1(decoded.toHex(' '))) == decoded, "hex round trip");
    try {
        const int value = turnstiles::HextoDec(text);
        fuzz::require(value >= 0, "a hex number is not negative");
    } catch (const std::overflow_error &) {
    }
    return 0;
}
