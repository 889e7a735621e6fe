// The card program's mailbox text, read as the tick reads it: a frame's number is at most
// five characters and holds no "]"; a number, as a whole number, keeps its value and its
// digits and loses only its leading zeros.
#include "FuzzInput.h"
#include "core/TextHelpers.h"
#include "handoff/CardProgramMailbox.h"

using handoff::CardProgramMailbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    QString number;
    if (text.contains(CardProgramMailbox::FrameMarker)) {
        number = CardProgramMailbox::frameNumber(text);
        fuzz::require(number.size() <= 5 && !number.contains(QLatin1Char(']')), "a frame number is short");
        if (!core::isDigitsOnly(number))
            return 0;
    } else if (core::isDigitsOnly(text.trimmed())) {
        number = text.trimmed();
    } else {
        return 0;
    }
    const QString whole = CardProgramMailbox::wholeNumber(number);
    fuzz::require(core::isDigitsOnly(whole) && number.endsWith(whole), "a whole number keeps its digits");
    fuzz::require(whole == QLatin1String("0") || !whole.startsWith(QLatin1Char('0')), "no leading zero");
    fuzz::require(number.left(number.size() - whole.size()).count(QLatin1Char('0')) == number.size() - whole.size(),
                  "only zeros are dropped");
    return 0;
}
