// Template bytes from the database or another unit: a template read re-encodes to the same
// bytes, and a refused one says why.
#include "FuzzInput.h"
#include "biometrics/engine/MinutiaeTemplate.h"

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
    return 0;
}
