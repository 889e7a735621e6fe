// Template bytes from the database or another unit: a template read re-encodes to the same
// bytes, and compared with itself it scores within the scale and pairs only its own minutiae.
#include "FuzzInput.h"
#include "biometrics/engine/Matcher.h"

using namespace biometrics::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const TemplateParse parsed = parseTemplate(bytes);
    if (!parsed.value) {
        fuzz::require(!parsed.refusal.isEmpty(), "a refusal says why");
        return 0;
    }
    fuzz::require(parsed.value->encode() == bytes, "a template re-encodes to its bytes");
    const auto prepared = PreparedTemplate::prepare(*parsed.value);
    const Comparison comparison(*prepared, *prepared);
    fuzz::require(comparison.score() >= 0 && comparison.score() <= Comparison::MaxScore, "a score on the scale");
    for (const int minutia : comparison.matchedQueryMinutiae())
        fuzz::require(minutia >= 0 && minutia < int(parsed.value->minutiae.size()), "pairs of its own minutiae");
    return 0;
}
