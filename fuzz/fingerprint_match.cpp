// A template read from outside goes through the engine: prepared and compared with itself it
// scores within the scale and pairs only its own minutiae. Compute-bound: each input is a
// whole preparation and comparison.
#include "FuzzInput.h"
#include "biometrics/engine/Matcher.h"

using namespace biometrics::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TemplateParse parsed = parseTemplate(fuzz::bytes(data, size));
    if (!parsed.value)
        return 0;
    const auto prepared = PreparedTemplate::prepare(*parsed.value);
    const Comparison comparison(*prepared, *prepared);
    fuzz::require(comparison.score() >= 0 && comparison.score() <= Comparison::MaxScore, "a score on the scale");
    for (const int minutia : comparison.matchedQueryMinutiae())
        fuzz::require(minutia >= 0 && minutia < int(parsed.value->minutiae.size()), "pairs of its own minutiae");
    return 0;
}
