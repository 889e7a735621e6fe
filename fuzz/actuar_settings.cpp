// The Actuar turnstile's port and mode settings: a port is 1 to 65535 and reads back as the
// text's number; a mode is a whole number.
#include "FuzzInput.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "turnstiles/actuar/ActuarFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = core::fromWindows1252(fuzz::bytes(data, size));
    if (const auto port = core::portNumber(text))
        fuzz::require(*port >= 1 && core::portNumber(QString::number(*port)) == port, "port round trip");
    if (const auto mode = turnstiles::actuarMode(text))
        fuzz::require(turnstiles::actuarMode(QString::number(*mode)) == mode, "mode round trip");
    return 0;
}
