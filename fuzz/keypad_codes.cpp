// A keypad code list as typed in the settings: whole codes only, and a list of one code is
// that code. Only a number written in the text can be held or be the list, so those are the
// codes asked about.
#include "FuzzInput.h"
#include "core/Windows1252.h"
#include "handoff/SerialKeypad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = core::fromWindows1252(fuzz::bytes(data, size));
    const handoff::KeyCodeList list(text);
    for (const QString &part : text.split(QLatin1Char('|'))) {
        bool isNumber = false;
        const int code = part.trimmed().toInt(&isNumber);
        if (!isNumber)
            continue;
        if (list.is(code))
            fuzz::require(text.trimmed() == QString::number(code), "a single code is the whole text");
        if (list.holds(code))
            fuzz::require(text.contains(QLatin1Char('|')), "held codes are ended by |");
    }
    return 0;
}
