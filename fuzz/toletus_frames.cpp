// Bytes from the Toletus turnstile: the blocks cut from them, once it is quiet, are its bytes in
// order but for line ends between them; a block's trace has one field per byte and a closing
// zero, with the digits of typed numbers never shown; a fingerprint identifier fits 16 bits; a
// typed number holds digits and commas only, and reads as a whole number or is refused as too long.
#include "FuzzInput.h"
#include "turnstiles/TypedNumber.h"
#include "turnstiles/toletus/ToletusDriver.h"
#include "turnstiles/toletus/ToletusFrames.h"

using namespace turnstiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A longer block is dropped by the driver before it is read.
    if (qsizetype(size) > ToletusDriver::MaxBlockBytes)
        return 0;
    const QByteArray block = fuzz::bytes(data, size);
    const QStringList fields = toletus::traceFields(block);
    fuzz::require(fields.size() == block.size() + 1, "one trace field per byte");
    bool typed = false;
    const toletus::Cut cut = toletus::cutBlocks(block, true);
    fuzz::require(cut.rest.isEmpty(), "quiet, nothing waits");
    const auto skipLineEnds = [&](qsizetype at) {
        while (at < block.size() && (block.at(at) == '\r' || block.at(at) == '\n'))
            ++at;
        return at;
    };
    qsizetype at = 0;
    for (const QByteArray &piece : cut.blocks) {
        at = skipLineEnds(at);
        fuzz::require(!piece.isEmpty() && block.mid(at, piece.size()) == piece, "the blocks are the bytes in order");
        at += piece.size();
    }
    fuzz::require(skipLineEnds(at) == block.size(), "the blocks cover the bytes");
    if (const std::optional<toletus::Event> decoded = toletus::decodeBlock(block)) {
        const toletus::Event &event = *decoded;
        switch (event.kind) {
        case toletus::Event::Kind::Fingerprint:
            fuzz::require(event.identifier >= 0 && event.identifier <= 0xFFFF, "an identifier fits 16 bits");
            break;
        case toletus::Event::Kind::TypedNumber:
            typed = true;
            for (const QChar c : event.number)
                fuzz::require(c == QLatin1Char(',') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')),
                              "a typed number holds digits and commas");
            if (isNumeric(event.number)) {
                try {
                    fuzz::require(wholeNumber(event.number) >= 0, "a typed number is not negative");
                } catch (const NumberTooLong &) {
                }
            }
            break;
        case toletus::Event::Kind::FingerprintNotRecognised:
            break;
        }
    }
    if (typed) {
        for (char digit = '0'; digit <= '9'; ++digit)
            fuzz::require(!fields.contains(QString::number(digit, 16).toUpper()), "typed digits are masked");
    }
    return 0;
}
