// Windows-1252 and the encoding guess of shared files: text read from bytes is written back
// as the very same bytes.
#include "core/Windows1252.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    fuzz::require(core::toWindows1252(core::fromWindows1252(input)) == input, "Windows-1252 round trip");
    for (const auto plain : {core::EncodedText::Encoding::Utf8, core::EncodedText::Encoding::Windows1252})
        fuzz::require(core::EncodedText::decode(input, plain).encode() == input, "shared file round trip");
    return 0;
}
