// Keys of a keypad other than SMAK, through the emulated keys and the code lists. The input's
// first byte holds the two switches, its next twelve lines the lists (1 to 9, 0, clear, Enter),
// the rest the keys read. A typed key is one character, never "*" or "#", and Enter is raised
// only while it is not disabled.
#include "FuzzInput.h"
#include "core/Windows1252.h"
#include "handoff/SerialKeypad.h"

using namespace handoff;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool emulatedOnly = data[0] & 1;
    const bool enterDisabled = data[0] & 2;
    const QList<QByteArray> lines = fuzz::bytes(data + 1, size - 1).split('\n');
    SerialKeypadSettings settings;
    constexpr qsizetype ListCount = 12;
    for (qsizetype i = 0; i < qMin(lines.size(), ListCount); ++i) {
        const KeyCodeList list(core::fromWindows1252(lines[i]));
        if (i < qsizetype(settings.digitCodes.size()))
            settings.digitCodes[size_t(i)] = list;
        else if (i == 10)
            settings.clearCodes = list;
        else
            settings.enterCodes = list;
    }
    const QString keys = lines.size() > ListCount ? QString::fromLatin1(lines[ListCount]) : QString();
    for (const QChar key : keys) {
        const KeypadKey translated = KeypadKey::translate(settings, QString(key), emulatedOnly, enterDisabled);
        if (translated.action == KeypadKey::Action::Type)
            fuzz::require(translated.text.size() == 1 && translated.text != QLatin1String("*")
                              && translated.text != QLatin1String("#"),
                          "a typed key is one character");
        if (enterDisabled && translated.action == KeypadKey::Action::Enter)
            fuzz::require(key == QLatin1Char('#') || (!emulatedOnly && key == QLatin1Char('H')),
                          "Enter while disabled only by the # key");
    }
    return 0;
}
